#pragma once
// The provider card: a small modal dialog with one provider's averages from the ranking and a
// link to its page on the site. It shows the ranking's entry as it was when opened.

#include <QDialog>

#include <chrono>
#include <string>

#include "site/provider_rating.h"

namespace mrv::app {

class ProviderDialog : public QDialog {
    Q_OBJECT

public:
    static constexpr int WIDTH = 400;
    static constexpr int HEIGHT = 420;
    static constexpr std::chrono::milliseconds DETAIL_DELAY{200};

    // Shows itself over `window` and holds the program's input while it lives.
    ProviderDialog(QWidget* window, ProviderEntry entry);

    // The path of the provider's page on the site.
    std::string page_path() const;

signals:
    void site_page_requested(const std::string& path);
    // Shortly after the card opened: the site is asked for the provider's detail. The card keeps
    // the ranking's figures, so the reply changes nothing on screen.
    void detail_wanted(long long provider_id);

private:
    void build();
    QWidget* figures_card();

    ProviderEntry entry_;
};

}  // namespace mrv::app
