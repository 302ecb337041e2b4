// Saves the settings over and over until it is killed: the other half of the test that kills the
// program in the middle of its saves. Says "saving" once the first save is done.
#include <iostream>
#include <string>

#include "settings/config.h"

int main() {
    mrv::Config config("MiravelPC");
    config.set("user_name", std::string(16 * 1024, 'x'));
    std::cout << "saving" << std::endl;
    for (long long i = 1;; ++i) config.set("server_id", std::to_string(i));
}
