/*
 * Turns the site's JSON into typed commands. An entry without a usable id is set aside as text,
 * because no reply could name it; one with an id is kept even when its name or params are bad, so
 * that the caller can answer it with a failure. Params are checked one by one, and the first bad
 * value gives the reason.
 */
#include "cli/agent_command.h"

#include <cmath>
#include <stdexcept>

#include "cli/server_args.h"
#include "settings/run_limits.h"
#include "util/json_text.h"

namespace mrv::cli {
namespace {

bool usable_id(const Json& id) {
    return id.is_number_integer() || id.is_number_unsigned() ||
           (id.is_string() && !id.get<std::string>().empty());
}

CommandKind kind_of(const std::string& name) {
    if (name == "speedtest") return CommandKind::Speedtest;
    if (name == "ping") return CommandKind::Ping;
    return CommandKind::Unknown;
}

// Fills `params` from the command's params object; the reason when a value is unusable.
std::string read_params(const Json& given, MeasureParams& params) {
    // Missing params arrive here as null and mean the defaults; a null member below likewise
    // counts as not given.
    if (given.is_null()) return {};
    if (!given.is_object()) return "параметры команды должны быть объектом";
    if (const auto id = given.find("server_id"); id != given.end() && !id->is_null()) {
        if (!usable_id(*id)) return "неверный параметр server_id: ожидается число или текст";
        // The id is kept as JSON text, so the number 7 and the text "7" stay different: the second
        // keeps its quotes.
        params.server_id = ServerId{id->dump()};
    }
    if (const auto url = given.find("server_url"); url != given.end() && !url->is_null()) {
        if (!url->is_string()) return "неверный параметр server_url: ожидается адрес";
        try {
            params.server = server_from_address(url->get<std::string>());
        } catch (const std::invalid_argument& bad) {
            return std::string("неверный параметр server_url: ") + bad.what();
        }
    }
    if (const auto seconds = given.find("seconds"); seconds != given.end() && !seconds->is_null()) {
        using run_limits::LONGEST_PHASE, run_limits::SHORTEST_PHASE;
        // A value that is no number becomes NAN, which fails every comparison. The range test
        // below must therefore stay in its negated form: asking whether the value is too small or
        // too large would let NAN through.
        const double value = seconds->is_number() ? seconds->get<double>() : NAN;
        if (!(value >= static_cast<double>(SHORTEST_PHASE.count()) &&
              value <= static_cast<double>(LONGEST_PHASE.count())))
            return "неверный параметр seconds: ожидается число от " +
                   std::to_string(SHORTEST_PHASE.count()) + " до " +
                   std::to_string(LONGEST_PHASE.count());
        params.seconds = value;
    }
    if (const auto threads = given.find("threads"); threads != given.end() && !threads->is_null()) {
        const bool whole = threads->is_number_integer() || threads->is_number_unsigned();
        // Text or a fraction such as 4.5 becomes 0, which is refused only while FEWEST_CONNECTIONS
        // is above 0.
        const long long value = whole ? threads->get<long long>() : 0;
        using run_limits::FEWEST_CONNECTIONS, run_limits::MOST_CONNECTIONS;
        if (value < FEWEST_CONNECTIONS || value > MOST_CONNECTIONS)
            return "неверный параметр threads: ожидается целое число от " +
                   std::to_string(FEWEST_CONNECTIONS) + " до " + std::to_string(MOST_CONNECTIONS);
        // Narrowed only after the range check, so a huge number cannot wrap into an acceptable
        // one.
        params.threads = static_cast<int>(value);
    }
    return {};
}

}  // namespace

const char* status_text(CommandStatus status) {
    switch (status) {
        case CommandStatus::Running:
            return "running";
        case CommandStatus::Done:
            return "done";
        case CommandStatus::Failed:
            return "failed";
    }
    return "failed";
}

std::vector<AgentCommand> parse_commands(const Json& commands, std::vector<std::string>& dropped) {
    std::vector<AgentCommand> parsed;
    if (!commands.is_array()) return parsed;
    for (const Json& entry : commands) {
        if (!entry.is_object() || !entry.contains("id") || !usable_id(entry["id"])) {
            dropped.push_back(json_text(entry).substr(0, 200));
            continue;
        }
        AgentCommand command;
        command.id = entry["id"];
        const Json name = entry.value("command", Json());
        // A name that is missing or no text is kept as its JSON text, and kind_of() then makes it
        // Unknown.
        command.name = name.is_string() ? name.get<std::string>() : json_text(name);
        command.kind = kind_of(command.name);
        // The params of an unknown command are not looked at, so its error stays empty and callers
        // have to test the kind too.
        if (command.kind != CommandKind::Unknown)
            command.error = read_params(entry.value("params", Json()), command.params);
        parsed.push_back(std::move(command));
    }
    return parsed;
}

}  // namespace mrv::cli
