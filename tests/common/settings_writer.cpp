// The settings store in a process of its own, for the tests that need other processes saving.
//
// Without arguments it saves over and over until it is killed: the other half of the test that
// kills the program in the middle of its saves. Says "saving" once the first save is done.
//
// With KEY and COUNT it saves KEY as 1, 2, ... COUNT, one save each, and prints the device id it
// ended with: one of many writers of one folder at once.
#include <iostream>
#include <string>

#include "settings/config.h"

int main(int argc, char** argv) {
    mrv::Config config("MiravelPC");
    if (argc == 3) {
        const std::string key = argv[1];
        const int count = std::stoi(argv[2]);
        for (int i = 1; i <= count; ++i) config.set(key, i);
        std::cout << config.get("device_id").get<std::string>() << std::endl;
        return 0;
    }
    config.set("user_name", std::string(16 * 1024, 'x'));
    // Said once the file holds a counter, so that a kill from then on always finds one there.
    config.set("server_id", "1");
    std::cout << "saving" << std::endl;
    for (long long i = 2;; ++i) config.set("server_id", std::to_string(i));
}
