// The providers page on the window's side: the kept network type and city, the ranking and the
// city list loaded on a worker, and the provider card. Only the replies of the latest load are
// drawn, so a quick change of type or city never ends with an older ranking on screen.

#include "app/client_app.h"
#include "app/provider_dialog.h"
#include "app/providers_page.h"
#include "site/api_client.h"
#include "util/json_text.h"

namespace mrv::app {
namespace {

constexpr long long RANKING_SIZE = 40;

QStringList city_names(const Json& cities) {
    QStringList names;
    if (!cities.is_array()) return names;
    for (const Json& city : cities) {
        const std::string name = display_member_text(city, "name");
        if (!name.empty()) names << QString::fromStdString(name);
    }
    return names;
}

}  // namespace

QWidget* ClientApp::page_providers() {
    // A rebuilt page (a theme change) shows the choice the window kept.
    auto* page = new ProvidersPage(page_host, palette(), provider_type, provider_city);
    providers_page = page;
    connect(page, &ProvidersPage::type_chosen, this,
            [this](const QString& type) { set_provider_type(type.toStdString()); });
    connect(page, &ProvidersPage::city_chosen, this,
            [this](const QString& choice) { on_city(choice.toStdString()); });
    connect(page, &ProvidersPage::provider_chosen, this, [this, page](int index) {
        const Json entry = page->entry(index);
        open_dialog(
            "provider", [this, entry] { return new ProviderDialog(this, entry); }, true);
    });
    return page;
}

void ClientApp::set_provider_type(const std::string& type) {
    provider_type = type;
    provider_city.clear();
    if (providers_page) {
        providers_page->show_type(type);
        providers_page->show_city(provider_city);
    }
    load_providers();
}

void ClientApp::on_city(const std::string& choice) {
    provider_city = choice == ALL_CITIES.toStdString() ? std::string() : choice;
    load_providers();
}

void ClientApp::load_providers() {
    if (!providers_page) return;
    // The worker gets its own copy of the choice: these fields belong to the UI thread. The
    // ranking is shown before the city list is asked for.
    background_.start("providers", [this, api = api, type = provider_type, city = provider_city,
                                    load = providers_page->show_loading(),
                                    page = QPointer<QObject>(providers_page)] {
        const ApiReply ranking = api->providers(RANKING_SIZE, city, type);
        background_.post("providers", page, ranking,
                         [this, load](const ApiReply& reply) { apply_providers(reply, load); });
        const ApiReply cities = api->cities(type);
        if (cities.status != 200) return;
        background_.post("cities", page, cities.object.value("cities", Json()),
                         [this, load](const Json& list) { apply_cities(list, load); });
    });
}

void ClientApp::render_providers(const Json& entries) {
    if (providers_page) providers_page->show_entries(entries);
}

void ClientApp::apply_providers(const ApiReply& ranking, int load) {
    if (!providers_page || load != providers_page->load_ticket()) return;
    const Json list = ranking.status == 200 && ranking.object.is_object()
                          ? ranking.object.value("providers", Json::array())
                          : Json::array();
    render_providers(list);
}

void ClientApp::apply_cities(const Json& cities, int load) {
    if (providers_page && load == providers_page->load_ticket())
        providers_page->set_cities(city_names(cities));
}

}  // namespace mrv::app
