#pragma once
// The providers page: the site's rating of providers for home or mobile connections, in all
// cities or one. It shows the catalogue controller's choice and what that loads, passes the
// user's choices to it, and opens the provider card of a row.

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <string>
#include <vector>

#include "site/provider_rating.h"
#include "ui/page_parts.h"

class QComboBox;
class QPushButton;

namespace mrv::ui {
class PageTabButton;
}  // namespace mrv::ui

namespace mrv::app {

class CatalogueController;
class ProviderDialog;

class ProvidersPage : public QWidget {
    Q_OBJECT

public:
    // Built showing the controller's kept choice.
    ProvidersPage(QWidget* parent, CatalogueController& catalogue);

signals:
    // The card asks for the provider's page on the site.
    void site_page_requested(const std::string& path);

private:
    QWidget* type_row();
    QComboBox* make_city_menu();
    QWidget* row(QWidget* parent, int position, const ProviderEntry& entry);
    void note(const QString& text, int padding);

    void show_choice();
    // The menu's choices become "all cities" and `names`; the shown choice stays.
    void show_cities(const QStringList& names);
    // "Загрузка…" until the entries come.
    void show_loading();
    void show_entries(const std::vector<ProviderEntry>& entries);
    // The card of the shown entry at `index`, in place of an open one.
    void open_card(int index);

    CatalogueController& catalogue_;
    ui::PageTabButton* seg_home_ = nullptr;
    ui::PageTabButton* seg_mobile_ = nullptr;
    QComboBox* city_menu_ = nullptr;
    ui::ViewSlot content_;
    std::vector<ProviderEntry> entries_;
    QPointer<ProviderDialog> card_;
};

}  // namespace mrv::app
