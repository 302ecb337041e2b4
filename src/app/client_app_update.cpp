// Settings and the update flow of the window.

#include "app/client_app.h"

namespace mrv::app {

void ClientApp::open_settings() {}
void ClientApp::check_updates(bool) {}

ClientApp::HandlerTable ClientApp::_update_handlers() { return {}; }

}  // namespace mrv::app
