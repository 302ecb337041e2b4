#pragma once
// The site's rating of providers on the window's side: the kept choice of network type and city,
// the ranking and the city list loaded on a worker. Only the replies of the latest load are passed
// on, so a quick change of type or city never ends with an older ranking on screen.

#include <QObject>
#include <QStringList>

#include <memory>
#include <string>
#include <vector>

#include "site/outcome.h"
#include "site/provider_rating.h"

namespace mrv {
class ApiClient;
}  // namespace mrv

namespace mrv::app {

class Background;

class CatalogueController : public QObject {
    Q_OBJECT

public:
    CatalogueController(std::shared_ptr<ApiClient> site, Background& background,
                        QObject* parent = nullptr);

    ProviderNetwork network() const { return network_; }
    // "" for all cities.
    const std::string& city() const { return city_; }

    // A new type starts again from all cities; both load the ranking of the new choice.
    void choose_network(ProviderNetwork network);
    // "" for all cities.
    void choose_city(const std::string& city);
    // The ranking of the kept choice, then the cities of its type.
    void load();

    // Asks the site for one provider's detail; nothing waits for the reply.
    void load_detail(long long provider_id);

signals:
    void choice_changed();
    void loading();
    // The latest load's ranking; none when the site gave none.
    void ranking_ready(const std::vector<mrv::ProviderEntry>& entries);
    void cities_ready(const QStringList& names);

private:
    // What the site answered to load number `load`; only the latest load's replies count.
    void apply_ranking(const Outcome<ProviderRanking>& ranking, int load);
    void apply_cities(const std::vector<std::string>& names, int load);

    std::shared_ptr<ApiClient> site_;
    Background& background_;
    ProviderNetwork network_ = ProviderNetwork::Home;
    std::string city_;
    int load_ = 0;
};

}  // namespace mrv::app
