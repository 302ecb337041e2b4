/*
 * Carries out the commands that talk to the site: listing servers, registering the agent, sending
 * its heartbeat and polling. They build a client over the shared config, print the outcome on
 * stdout and return the exit status, with refusals going through fail(). Registration has to come
 * first, since heartbeat and poll stop when the config holds no agent token.
 */
#include "cli/site_commands.h"

#include <ctime>
#include <iostream>
#include <vector>

#include "cli/report.h"
#include "platform/host_info.h"
#include "settings/settings.h"
#include "site/api_client.h"
#include "site/server_json.h"
#include "util/json_text.h"
#include "util/utf8.h"
#include "util/version.h"

namespace mrv::cli {
namespace {

const char* const UNBOUND = "агент не зарегистрирован: miravel-cli agent register --api-key КЛЮЧ";

}  // namespace

// One line a server without a header: id, name, sponsor, address. No records give an empty string.
std::string server_table(const std::vector<Server>& records) {
    std::string table;
    for (const Server& record : records) {
        // The site's texts, printable: a tab or line break in one would also break the table.
        table += printable_text(json_text(to_json(record.id))) + "\t" +
                 printable_text(record.name) + "\t" + printable_text(record.sponsor) + "\t" +
                 printable_text(record.address) + "\n";
    }
    return table;
}

int list_servers(const std::shared_ptr<Config>& config, const std::string& site, bool json) {
    // The client's callback refers to this list, so it is declared first and thus outlives the
    // client.
    std::vector<std::string> logged;
    ApiClient client(
        config, [&logged](const std::string& text) { logged.push_back(text); }, site);
    const std::vector<Server> records = client.fetch_servers(Settings(config).api_key());
    // An empty list alone does not say why. With nothing logged the catalogue is called empty;
    // otherwise the last message is given as the reason.
    if (records.empty())
        return fail(logged.empty() ? "каталог серверов пуст"
                                   : "каталог серверов недоступен: " + logged.back());
    if (json)
        std::cout << json_output(to_json(records)) << std::endl;
    else
        std::cout << server_table(records) << std::flush;
    return 0;
}

int agent_register(const std::shared_ptr<Config>& config, const std::string& site,
                   const std::string& api_key) {
    // Status 2 sets a missing key apart from a refused registration, which returns 1.
    if (api_key.empty()) return fail("нужен ключ API (--api-key или MIRAVEL_API_KEY)", 2);
    ApiClient client(config, {}, site);
    const auto [ok, message] =
        client.register_with_key(api_key, host_name(), os_description(), APP_VERSION);
    if (!ok) return fail("регистрация агента не удалась: " + message);
    std::cout << "Агент зарегистрирован (id " << Settings(config).agent_id() << ")" << std::endl;
    // The site has already accepted the agent by now, so a keyring that cannot be written brings a
    // warning and the status stays 0.
    if (!config->flush_credentials())
        std::cerr << "miravel-cli: связка ключей недоступна — токен агента действует только до "
                     "конца этого запуска"
                  << std::endl;
    return 0;
}

int agent_heartbeat(const std::shared_ptr<Config>& config, const std::string& site) {
    // Checked before a client is made, so an unregistered agent sends nothing.
    if (Settings(config).agent_token().empty()) return fail(UNBOUND);
    ApiClient client(config, {}, site);
    // The time is in whole seconds; the cast gives JSON a definite integer type whatever time_t
    // is.
    const Json info = {{"hostname", host_name()},
                       {"os_info", os_description()},
                       {"version", APP_VERSION},
                       {"time", static_cast<long long>(std::time(nullptr))}};
    const auto reply = client.agent_heartbeat(info);
    if (!reply) return fail("сайт не принял сигнал агента");
    std::cout << json_output(*reply) << std::endl;
    return 0;
}

// Needs the token as the heartbeat does. The reply is only printed; nothing in it is acted on
// here.
int agent_poll(const std::shared_ptr<Config>& config, const std::string& site) {
    if (Settings(config).agent_token().empty()) return fail(UNBOUND);
    ApiClient client(config, {}, site);
    std::cout << json_output(client.agent_poll()) << std::endl;
    return 0;
}

}  // namespace mrv::cli
