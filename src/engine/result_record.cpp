/*
 * Keeps the `id` of a server's JSON object as JSON text; without one the id is the default "null".
 */
#include "engine/result_record.h"

namespace mrv {

ServerId server_id_of(const Json& server) {
    if (!server.is_object()) return {};
    const auto id = server.find("id");
    return id == server.end() ? ServerId{} : ServerId{id->dump()};
}

}  // namespace mrv
