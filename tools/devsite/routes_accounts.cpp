// Accounts: registration, sign-in, token refresh and the profile with its plan.

#include "reply.h"
#include "routes.h"

namespace devsite {
namespace {

// The refusal text in the register route spells this number out, so change the two together.
constexpr std::size_t MIN_PASSWORD = 8;
// Length of one plan period. The profile route uses it as a modulus, so it must stay above zero.
constexpr std::int64_t PLAN_DAYS = 30;

// The part of a user that clients may see, shared by the session replies and the profile. A field
// added here shows up in all of them.
Json user_json(const User& user) {
    return Json{{"id", user.id}, {"name", user.name}, {"email", user.email}};
}

// Sign-in and refresh both answer through this function, so a client can read the two replies with
// the same code.
Json session_json(const User& user, const Session& session) {
    return Json{{"success", true},
                {"token", session.access_token},
                {"refresh_token", session.refresh_token},
                {"token_type", "Bearer"},
                {"expires_in", session.expires_in},
                {"user", user_json(user)}};
}

bool plausible_email(const std::string& email) {
    const auto at = email.find('@');
    return at != std::string::npos && at > 0 && at + 1 < email.size() &&
           email.find('.', at) != std::string::npos && email.find(' ') == std::string::npos &&
           email.size() <= 254;
}

}  // namespace

void add_account_routes(httplib::Server& server, Site& site) {
    // The checks run in order and stop at the first failure, so a reply names one problem at a
    // time. Success opens no session: the client has to sign in afterwards.
    server.Post(MOBILE + "auth/register", [&site](const httplib::Request& req,
                                                  httplib::Response& res) {
        const auto body = body_object(req);
        if (!body) return send_error(res, 400, "Некорректный запрос");
        const std::string name = text_field(*body, "name");
        const std::string email = text_field(*body, "email");
        const std::string password = text_field(*body, "password");
        const auto agree = body->find("agree_terms");
        if (name.empty() || name.size() > 100) return send_error(res, 400, "Укажите имя");
        if (!plausible_email(email)) return send_error(res, 400, "Некорректный e-mail");
        if (password.size() < MIN_PASSWORD)
            return send_error(res, 400, "Пароль должен быть не короче 8 символов");
        // Only a JSON true counts as consent; 1 and "true" are refused. The end() test must come
        // first, since the iterator may not be dereferenced when the key is absent.
        if (agree == body->end() || !agree->is_boolean() || !agree->get<bool>())
            return send_error(res, 400, "Необходимо принять условия использования");
        // A taken address is learned from the registration call itself, not from a separate lookup
        // beforehand.
        if (site.store.register_user(name, email, password) == Store::RegisterResult::email_taken)
            return send_error(res, 409, "Пользователь с таким e-mail уже зарегистрирован");
        send_json(
            res, 200,
            Json{{"success", true}, {"message", "Регистрация успешна. Теперь войдите в аккаунт."}});
    });

    server.Post(MOBILE + "auth/login",
                [&site](const httplib::Request& req, httplib::Response& res) {
                    const auto body = body_object(req);
                    if (!body) return send_error(res, 400, "Некорректный запрос");
                    const std::string email = text_field(*body, "email");
                    const std::string password = text_field(*body, "password");
                    if (email.empty() || password.empty())
                        return send_error(res, 400, "Укажите e-mail и пароль");
                    // An empty result carries no reason, so the 401 does not tell whether the
                    // address or the password was wrong.
                    const auto user = site.store.authenticate(email, password);
                    if (!user) return send_error(res, 401, "Неверный e-mail или пароль");
                    send_json(res, 200, session_json(*user, site.store.open_session(user->id)));
                });

    server.Post(MOBILE + "auth/refresh",
                [&site](const httplib::Request& req, httplib::Response& res) {
                    const auto body = body_object(req);
                    // A missing body and a missing token both end up as an empty string and share
                    // one 400 answer.
                    const std::string token = body ? text_field(*body, "refresh_token") : "";
                    if (token.empty()) return send_error(res, 400, "Не передан refresh_token");
                    // Yields the user together with a session. The reply carries that session's
                    // refresh token, which the client should keep for its next refresh.
                    const auto rotated = site.store.rotate_refresh_token(token);
                    if (!rotated)
                        return send_error(res, 401, "Недействительный или использованный токен");
                    send_json(res, 200, session_json(rotated->first, rotated->second));
                });

    server.Get(MOBILE + "auth/profile",
               [&site](const httplib::Request& req, httplib::Response& res) {
                   const auto user = require_user(site.store, req, res);
                   if (!user) return;
                   // Every account starts on the free plan, renewed monthly from the registration
                   // day.
                   const std::int64_t days_since = (now_s() - user->created_at) / 86400;
                   // The remainder runs from 0 to 29, so the result stays between 1 and 30. After
                   // 65 days, 65 % 30 is 5 and 25 days are left; on day 60 a new period starts
                   // with 30.
                   const std::int64_t days_left = PLAN_DAYS - days_since % PLAN_DAYS;
                   // The registration date is added to this copy only, so session replies stay
                   // without it.
                   Json profile = user_json(*user);
                   profile["created_at"] = site_time(user->created_at);
                   send_json(res, 200,
                             Json{{"success", true},
                                  {"user", profile},
                                  {"tariff",
                                   {{"id", 1},
                                    {"name", "Базовый"},
                                    {"days_left", days_left},
                                    {"expires_at", site_time(now_s() + days_left * 86400)}}}});
               });
}

}  // namespace devsite
