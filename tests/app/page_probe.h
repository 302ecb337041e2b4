#pragma once
// Looking into the window's pages the way a user reads them: buttons by their text, the texts of
// labels, toasts by title; and catching the pages' worker events on their way to the window.

#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <chrono>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "app/client_app.h"
#include "app/event_queue.h"
#include "app/toast.h"

namespace mrv::app::test {

inline QPushButton* find_button(const QWidget* root, const QString& text) {
    for (QPushButton* b : root->findChildren<QPushButton*>())
        if (b->text() == text && b->isVisibleTo(root->window())) return b;
    return nullptr;
}

inline QStringList label_texts(const QWidget* root) {
    QStringList texts;
    for (const QLabel* label : root->findChildren<QLabel*>()) texts << label->text();
    return texts;
}

inline bool has_toast(const QWidget* window, const QString& title) {
    for (const Toast* t : window->findChildren<Toast*>())
        if (t->title() == title) return true;
    return false;
}

inline bool shown_in(const QWidget* widget, const QString& colour) {
    return widget->styleSheet().contains(colour, Qt::CaseInsensitive);
}

// Every wrapped label under `root` is tall enough for all of its lines.
inline void expect_whole_lines(const QWidget* root, const QString& where) {
    QCoreApplication::sendPostedEvents();
    for (const QLabel* label : root->findChildren<QLabel*>()) {
        if (!label->wordWrap() || !label->isVisibleTo(root)) continue;
        EXPECT_GE(label->height(), label->heightForWidth(label->width()))
            << where.toStdString() << ": " << label->text().toStdString();
    }
}

// Saves a picture of `widget` as screenshots/<name>.png, once pending layouts have run.
inline void save_screenshot(QWidget* widget, const QString& name) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    const QString dir = QString(MRV_APP_WORK_DIR) + "/screenshots";
    QDir().mkpath(dir);
    widget->grab().save(dir + "/" + name + ".png");
}

// Workers started while a tap is in place report to it instead of the window's queue. The test
// takes their events one by one, reads what the site answered, and hands each to the window as
// its pump would.
class EventTap {
public:
    explicit EventTap(ClientApp& app) : app_(app), window_queue_(app.ui) {
        app_.ui = std::make_shared<EventQueue>();
    }
    ~EventTap() { app_.ui = window_queue_; }

    // The next event of `kind`, after handing it and every event before it to the window.
    Event next(const std::string& kind) { return take(kind, true); }
    // The same, without handing it over (earlier events of other kinds are handed over).
    Event hold(const std::string& kind) { return take(kind, false); }

private:
    Event take(const std::string& kind, bool deliver) {
        for (;;) {
            std::optional<Event> event = app_.ui->pop_for(std::chrono::seconds(15));
            if (!event) {
                ADD_FAILURE() << "no " << kind << " event";
                return {};
            }
            if (event->kind == kind && !deliver) return *event;
            app_.handle_event(*event);
            if (event->kind == kind) return *event;
        }
    }

    ClientApp& app_;
    std::shared_ptr<EventQueue> window_queue_;
};

}  // namespace mrv::app::test
