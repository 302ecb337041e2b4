#pragma once
// Looking into the window's pages the way a user reads them: buttons by their text, the texts of
// labels, toasts by title; and catching what the window's workers bring back on its way.

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QString>
#include <QStringList>
#include <QToolButton>
#include <QWidget>

#include <algorithm>
#include <any>
#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/controllers/background.h"
#include "app/controllers/test_controller.h"
#include "app/dialogs/result_dialog.h"
#include "app/main_window.h"
#include "app/pages/test_page.h"
#include "site/api_client.h"
#include "ui/toast.h"

namespace mrv::app::test {

inline QPushButton* find_button(const QWidget* root, const QString& text) {
    for (QPushButton* b : root->findChildren<QPushButton*>())
        if (b->text() == text && b->isVisibleTo(root->window())) return b;
    return nullptr;
}

// Opens the page that the navigation bar names `label` ("Профиль"), as a click on it does.
inline void open_page(const QWidget* window, const QString& label) {
    for (QToolButton* b : window->findChildren<QToolButton*>())
        if (b->text() == label) {
            b->click();
            return;
        }
    ADD_FAILURE() << "no page " << label.toStdString();
}

// The one `Part` (a page, a controller) of the window; the test fails when there is none.
template <class Part>
Part& part_of(const QWidget& window) {
    Part* part = window.findChild<Part*>();
    if (part == nullptr) throw std::logic_error("the window has no such part");
    return *part;
}

// The text of the label named `name` under `root`; "<none>" while there is none.
inline QString text_of(const QWidget* root, const QString& name) {
    const auto* label = root->findChild<QLabel*>(name);
    return label ? label->text() : QString("<none>");
}

// A widget of `root` by its object name; the test fails when there is none.
template <class Widget = QLabel>
Widget& part(const QWidget& root, const char* name) {
    auto* widget = root.findChild<Widget*>(name);
    if (!widget) throw std::logic_error(std::string("no ") + name);
    return *widget;
}

// A widget of the shell by its object name (see main_window.h).
template <class Widget = QWidget>
Widget* shell_part(const QWidget& window, const char* name) {
    return &part<Widget>(window, name);
}

// The dialog of type `Dialog` over the window, shown or not; none once it is gone.
template <class Dialog>
Dialog* dialog_of(const QWidget& window) {
    return window.findChild<Dialog*>();
}

// The dialog of type `Dialog` the window shows; none when it is closed or on its way out.
template <class Dialog>
Dialog* shown_dialog(const QWidget& window) {
    for (Dialog* dialog : window.findChildren<Dialog*>())
        if (dialog->isVisible()) return dialog;
    return nullptr;
}

inline TestPage& test_page(const MainWindow& w) {
    return part_of<TestPage>(w);
}

inline TestController& test_controller(const MainWindow& w) {
    return part_of<TestController>(w);
}

// The text of a metric card's figure: "ping", "jitter", "dl" or "ul".
inline QString metric_text(const MainWindow& w, const std::string& metric) {
    return part(test_page(w), ("value_" + metric).c_str()).text();
}

// A metric card's speed in Mbit/s, read from its figure and its unit ("dl" or "ul").
inline double metric_mbps(const MainWindow& w, const std::string& metric) {
    const QString unit = part(test_page(w), ("unit_" + metric).c_str()).text().trimmed();
    return metric_text(w, metric).toDouble() * (unit == "Гбит/с" ? 1000 : 1);
}

// The result dialog on screen; null when there is none.
inline ResultDialog* result_dialog(const MainWindow& w) {
    return shown_dialog<ResultDialog>(w);
}

// Shows `result` as the test page does once a test has completed.
inline ResultDialog* show_result(MainWindow& w, const ResultRecord& result,
                                 const SavedMeasurement& saved) {
    emit test_page(w).result_ready(result, saved);
    return result_dialog(w);
}

inline QStringList label_texts(const QWidget* root) {
    QStringList texts;
    for (const QLabel* label : root->findChildren<QLabel*>()) texts << label->text();
    return texts;
}

inline bool has_toast(const QWidget* window, const QString& title) {
    for (const ui::Toast* t : window->findChildren<ui::Toast*>())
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

// The empty height between the lowest shown widget of `dialog` and its bottom edge.
inline int empty_space_below(const QWidget* dialog) {
    QCoreApplication::sendPostedEvents();
    int lowest = 0;
    for (const QWidget* child : dialog->findChildren<QWidget*>())
        if (child->isVisibleTo(dialog) && child->window() == dialog)
            lowest = std::max(lowest, child->mapTo(dialog, QPoint(0, child->height())).y());
    return dialog->height() - lowest;
}

// Where a widget stands, for messages: its class and object name, and its geometry.
inline std::string describe_widget(const QWidget* widget) {
    const QRect r = widget->geometry();
    return std::string(widget->metaObject()->className()) + " '" +
           widget->objectName().toStdString() + "' " + std::to_string(r.x()) + "," +
           std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
           std::to_string(r.height());
}

// Nothing under `root` is cut or covered: every visible widget lies inside its parent and no two
// visible siblings overlap. What a scroll area holds may be taller than its view only while the
// scroll bar shows, so that the rest can be reached.
inline void expect_laid_out(const QWidget* root, const QString& where) {
    for (int i = 0; i < 3; ++i) QCoreApplication::sendPostedEvents();
    std::vector<const QWidget*> shown;
    for (const QObject* child : root->children()) {
        const auto* widget = qobject_cast<const QWidget*>(child);
        if (widget && !widget->isWindow() && widget->isVisibleTo(root)) shown.push_back(widget);
    }
    const auto* area = qobject_cast<const QAbstractScrollArea*>(root->parentWidget());
    const bool viewport = area != nullptr && area->viewport() == root;
    for (const QWidget* widget : shown) {
        SCOPED_TRACE(where.toStdString() + ": " + describe_widget(widget) + " in " +
                     describe_widget(root));
        if (viewport) {
            EXPECT_LE(widget->width(), root->width());
            if (widget->height() > root->height()) {
                EXPECT_TRUE(area->verticalScrollBar()->isVisibleTo(root->window()));
            }
        } else {
            EXPECT_TRUE(root->rect().contains(widget->geometry()));
        }
        expect_laid_out(widget, where);
    }
    for (std::size_t a = 0; a < shown.size(); ++a)
        for (std::size_t b = a + 1; b < shown.size(); ++b)
            EXPECT_FALSE(shown[a]->geometry().intersects(shown[b]->geometry()))
                << where.toStdString() << ": " << describe_widget(shown[a]) << " and "
                << describe_widget(shown[b]);
}

// Saves a picture of `widget` as screenshots/<name>.png, once pending layouts have run.
inline void save_screenshot(QWidget* widget, const QString& name) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    const QString dir = QString(MRV_APP_WORK_DIR) + "/screenshots";
    QDir().mkpath(dir);
    widget->grab().save(dir + "/" + name + ".png");
}

// While a tap is in place, what the window's workers bring back is held for the test instead of
// being applied. The test takes the deliveries one by one, reads what the site answered, and
// applies each as the window would.
class DeliveryTap {
public:
    explicit DeliveryTap(MainWindow& app) : app_(app), hold_(std::make_shared<DeliveryHold>()) {
        app_.background().hold_deliveries(hold_);
    }
    ~DeliveryTap() { app_.background().hold_deliveries(nullptr); }

    // The next delivery of `what`, after applying it and every delivery before it.
    Delivery next(const std::string& what) { return take(what, true); }
    // The next delivery of any work, applied.
    Delivery next() { return take({}, true); }
    // The same, without applying it (earlier deliveries of other work are applied).
    Delivery hold(const std::string& what) { return take(what, false); }

    // What the site answered in `delivery`.
    template <class Value>
    static const Value& value(const Delivery& delivery) {
        return std::any_cast<const Value&>(delivery.value);
    }

private:
    Delivery take(const std::string& what, bool apply) {
        for (;;) {
            std::optional<Delivery> delivery = hold_->take_for(std::chrono::seconds(15));
            if (!delivery) {
                ADD_FAILURE() << "nothing delivered for " << what;
                return {};
            }
            const bool wanted = what.empty() || delivery->what == what;
            if (wanted && !apply) return std::move(*delivery);
            delivery->apply();
            if (wanted) return std::move(*delivery);
        }
    }

    MainWindow& app_;
    std::shared_ptr<DeliveryHold> hold_;
};

}  // namespace mrv::app::test
