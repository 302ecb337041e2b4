#pragma once
// The site's rating of providers on the window's side: the kept choice of network type and city,
// the ranking and the city list loaded on a worker. Only the replies of the latest load are passed
// on, so a quick change of type or city never ends with an older ranking on screen.

#include <QObject>
#include <QStringList>

#include <memory>
#include <string>

#include "util/json.h"

namespace mrv {
class ApiClient;
struct ApiReply;
}  // namespace mrv

namespace mrv::app {

class Background;

class CatalogueController : public QObject {
    Q_OBJECT

public:
    CatalogueController(std::shared_ptr<ApiClient> site, Background& background,
                        QObject* parent = nullptr);

    // "home" or "mobile".
    const std::string& type() const { return type_; }
    // "" for all cities.
    const std::string& city() const { return city_; }

    // A new type starts again from all cities; both load the ranking of the new choice.
    void choose_type(const std::string& type);
    // `choice` as the city menu shows it (ALL_CITIES for all).
    void choose_city(const std::string& choice);
    // The ranking of the kept choice, then the cities of its type.
    void load();

    // Asks the site for one provider's detail; nothing waits for the reply.
    void load_detail(long long provider_id);

    // What the site answered to load number `load`; only the latest load's replies count.
    void apply_providers(const ApiReply& reply, int load);
    void apply_cities(const Json& cities, int load);
    // The number of the latest load; 0 before the first.
    int load_ticket() const { return load_; }

signals:
    void choice_changed();
    void loading();
    void ranking_ready(const mrv::Json& entries);
    void cities_ready(const QStringList& names);

private:
    std::shared_ptr<ApiClient> site_;
    Background& background_;
    std::string type_ = "home";
    std::string city_;
    int load_ = 0;
};

}  // namespace mrv::app
