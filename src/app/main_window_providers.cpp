// The providers page on the window's side: built showing the kept choice, it passes the user's
// choices to the catalogue controller and shows what that loads, and opens the provider card.

#include "app/controllers/catalogue_controller.h"
#include "app/dialogs/provider_dialog.h"
#include "app/main_window.h"
#include "app/pages/providers_page.h"
#include "ui/dialog_slot.h"

namespace mrv::app {

// The choice makes a round trip: the page reports it to the catalogue controller, and
// connect_catalogue() writes the controller's answer back to the page.
QWidget* MainWindow::page_providers() {
    auto* page = new ProvidersPage(page_host_, catalogue_->type(), catalogue_->city());
    providers_page = page;
    connect(page, &ProvidersPage::type_chosen, catalogue_,
            [this](const QString& type) { catalogue_->choose_type(type.toStdString()); });
    connect(page, &ProvidersPage::city_chosen, catalogue_,
            [this](const QString& choice) { catalogue_->choose_city(choice.toStdString()); });
    connect(page, &ProvidersPage::provider_chosen, this, [this, page](int index) {
        // Taken by value and captured by value below, so the card does not depend on the page's
        // list, which a new ranking may replace while the card is being used.
        const Json entry = page->entry(index);
        ui::reopen(provider_dialog_, [this, entry] {
            auto* card = new ProviderDialog(this, entry);
            connect(card, &ProviderDialog::site_page_requested, this, &MainWindow::open_site);
            connect(card, &ProviderDialog::detail_wanted, catalogue_,
                    &CatalogueController::load_detail);
            return card;
        });
    });
    return page;
}

// The controller can speak when there is no providers page, so each handler tests the pointer
// first. What it misses in choices is made up by page_providers(), which reads type and city from
// the controller.
void MainWindow::connect_catalogue() {
    connect(catalogue_, &CatalogueController::choice_changed, this, [this] {
        if (!providers_page) return;
        // The signal names no value, so both are read from the controller, which holds the choice
        // in force; the page's own state is not consulted.
        providers_page->show_type(catalogue_->type());
        providers_page->show_city(catalogue_->city());
    });
    connect(catalogue_, &CatalogueController::loading, this, [this] {
        if (providers_page) providers_page->show_loading();
    });
    connect(catalogue_, &CatalogueController::ranking_ready, this, [this](const Json& entries) {
        if (providers_page) providers_page->show_entries(entries);
    });
    connect(catalogue_, &CatalogueController::cities_ready, this, [this](const QStringList& names) {
        if (providers_page) providers_page->set_cities(names);
    });
}

}  // namespace mrv::app
