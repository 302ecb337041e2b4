/*
 * Keeps the chosen network type and city and loads the matching provider ranking and city list on
 * a worker. Each load takes a new number that its replies bring back, and a reply with any other
 * number than the current one is ignored. Choosing a type or a city starts a load at once, even if
 * the choice is the same as before.
 */
#include "app/controllers/catalogue_controller.h"

#include "app/controllers/background.h"
#include "site/api_client.h"

namespace mrv::app {
namespace {

constexpr long long RANKING_SIZE = 40;

}  // namespace

CatalogueController::CatalogueController(std::shared_ptr<ApiClient> site, Background& background,
                                         QObject* parent)
    : QObject(parent), site_(std::move(site)), background_(background) {}

// The city is cleared before the signal and the load, so both already see the new type with all
// cities.
void CatalogueController::choose_network(ProviderNetwork network) {
    network_ = network;
    city_.clear();
    emit choice_changed();
    load();
}

void CatalogueController::choose_city(const std::string& city) {
    city_ = city;
    load();
}

// Type and city are copied into the task, since the kept choice may change while it runs. If load
// 2 starts before load 1 has answered, load_ is 2 and both replies of load 1 are dropped. A failed
// city request emits nothing, whereas a failed ranking is passed on as an empty one.
void CatalogueController::load() {
    const int load = ++load_;
    emit loading();
    // The ranking is shown before the city list is asked for.
    background_.start("providers", [this, &background = background_, site = site_,
                                    network = network_, city = city_, load,
                                    self = QPointer<QObject>(this)] {
        background.post("providers", self, site->providers(RANKING_SIZE, city, network),
                        [this, load](const Outcome<ProviderRanking>& ranking) {
                            apply_ranking(ranking, load);
                        });
        const Outcome<std::vector<std::string>> cities = site->cities(network);
        if (const auto* names = std::get_if<std::vector<std::string>>(&cities))
            background.post(
                "cities", self, *names,
                [this, load](const std::vector<std::string>& list) { apply_cities(list, load); });
    });
}

void CatalogueController::load_detail(long long provider_id) {
    background_.start("provider detail",
                      [site = site_, provider_id] { site->provider_detail(provider_id); });
}

void CatalogueController::apply_ranking(const Outcome<ProviderRanking>& ranking, int load) {
    if (load != load_) return;
    const auto* answered = std::get_if<ProviderRanking>(&ranking);
    emit ranking_ready(answered ? answered->providers : std::vector<ProviderEntry>());
}

void CatalogueController::apply_cities(const std::vector<std::string>& names, int load) {
    if (load != load_) return;
    QStringList shown;
    for (const std::string& name : names) shown << QString::fromStdString(name);
    emit cities_ready(shown);
}

}  // namespace mrv::app
