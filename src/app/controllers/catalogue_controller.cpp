#include "app/controllers/catalogue_controller.h"

#include "app/controllers/background.h"
#include "app/pages/providers_page.h"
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

CatalogueController::CatalogueController(std::shared_ptr<ApiClient> site, Background& background,
                                         QObject* parent)
    : QObject(parent), site_(std::move(site)), background_(background) {}

void CatalogueController::choose_type(const std::string& type) {
    type_ = type;
    city_.clear();
    emit choice_changed();
    load();
}

void CatalogueController::choose_city(const std::string& choice) {
    city_ = choice == ALL_CITIES.toStdString() ? std::string() : choice;
    load();
}

void CatalogueController::load() {
    const int load = ++load_;
    emit loading();
    // The ranking is shown before the city list is asked for.
    background_.start("providers", [this, &background = background_, site = site_, type = type_,
                                    city = city_, load, self = QPointer<QObject>(this)] {
        const ApiReply ranking = site->providers(RANKING_SIZE, city, type);
        background.post("providers", self, ranking,
                        [this, load](const ApiReply& reply) { apply_providers(reply, load); });
        const ApiReply cities = site->cities(type);
        if (cities.status != 200) return;
        background.post("cities", self, cities.object.value("cities", Json()),
                        [this, load](const Json& list) { apply_cities(list, load); });
    });
}

void CatalogueController::load_detail(long long provider_id) {
    background_.start("provider detail",
                      [site = site_, provider_id] { site->provider_detail(provider_id); });
}

void CatalogueController::apply_providers(const ApiReply& ranking, int load) {
    if (load != load_) return;
    emit ranking_ready(ranking.status == 200 && ranking.object.is_object()
                           ? ranking.object.value("providers", Json::array())
                           : Json::array());
}

void CatalogueController::apply_cities(const Json& cities, int load) {
    if (load == load_) emit cities_ready(city_names(cities));
}

}  // namespace mrv::app
