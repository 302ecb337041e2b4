#pragma once
// The history page: the measurements saved in the user's account, newest as the site orders
// them, or an invitation to sign in; below them the results kept on this computer. The window
// loads the lists and says what to show.

#include <QString>
#include <QWidget>

#include "ui/page_parts.h"
#include "util/json.h"

namespace mrv::app {

// The three lines of one measurement's card.
struct HistoryCard {
    QString date, title, figures;
};
HistoryCard history_card(const Json& measurement);
// A measurement's card with its three lines.
QWidget* history_card_widget(QWidget* parent, const HistoryCard& lines);

class LocalResultsView;

class HistoryPage : public QWidget {
    Q_OBJECT

public:
    explicit HistoryPage(QWidget* parent);

    void show_signed_out();
    // "Загрузка…"; returns the ticket that the reply of this load carries.
    int show_loading();
    void show_empty();
    void show_measurements(const Json& list);
    // The ticket of the load whose reply is awaited; 0 when none is.
    int load_ticket() const { return load_ticket_; }

    QWidget* history_area = nullptr;
    LocalResultsView* local = nullptr;

signals:
    void sign_in_requested();

private:
    void build_signed_out(QWidget* view);
    void note(const QString& text, int padding);

    ui::ViewSlot content_;
    int load_ticket_ = 0;
};

}  // namespace mrv::app
