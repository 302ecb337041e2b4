#pragma once
// The history page: the measurements saved in the user's account, newest as the site orders
// them, or an invitation to sign in; below them the results kept on this computer. Each time it
// is shown it loads them afresh through the account controller; only the latest load's reply is
// drawn.

#include <QString>
#include <QTimeZone>
#include <QWidget>

#include <vector>

#include "site/history_entry.h"
#include "ui/page_parts.h"

namespace mrv::app {

class AccountController;
class LocalResultsController;
class LocalResultsView;
struct Desktop;

// The three lines of one measurement's card.
struct HistoryCard {
    QString date, title, figures;
};
// The date in the computer's time zone (`zone`), or as the site wrote it when it reads as no date.
HistoryCard history_card(const HistoryEntry& measurement,
                         const QTimeZone& zone = QTimeZone::systemTimeZone());
// A measurement's card with its three lines.
QWidget* history_card_widget(QWidget* parent, const HistoryCard& lines);

class HistoryPage : public QWidget {
    Q_OBJECT

public:
    // `desktop` answers the questions of the kept results' export and deletion; it outlives the
    // page.
    HistoryPage(AccountController& account, LocalResultsController& local_results,
                const Desktop& desktop, QWidget* parent);

    // The kept results, and the saved measurements or the sign-in card.
    void refresh();

signals:
    void sign_in_requested();

private:
    void show_signed_out();
    void show_measurements(const std::vector<HistoryEntry>& measurements, int load);
    void end_refused_session(int load);
    void build_signed_out(QWidget* view);
    void note(const QString& text, int padding);
    // The account has no measurements: said so without contradicting the results below it.
    void show_empty_account();

    AccountController& account_;
    LocalResultsView* local_ = nullptr;
    ui::ViewSlot content_;
    // The ticket of the load whose reply is awaited; 0 when none is.
    int load_ticket_ = 0;
    // The site's history is shown empty: its note follows the local results.
    bool account_empty_ = false;
};

}  // namespace mrv::app
