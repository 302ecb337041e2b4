/*
 * Checks how UiPump drains an EventQueue into a handler: one poll_ui call passes on a bounded
 * batch in queue order and returns how many events it took, and a handler that throws loses just
 * the event it was given.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

#include "app/ui_pump.h"

namespace {

using mrv::Event;
using mrv::EventQueue;
using Json = nlohmann::ordered_json;
using mrv::app::UiPump;

TEST(UiPumpTest, HandlesAtMostEightyEventsAPassInOrder) {
    auto queue = std::make_shared<EventQueue>();
    for (int i = 0; i < 200; ++i) queue->push({"n", Json::array({i})});
    std::vector<int> seen;
    UiPump pump(queue, [&](const Event& e) { seen.push_back(e.args.at(0).get<int>()); });
    EXPECT_EQ(pump.poll_ui(), 80);
    EXPECT_EQ(pump.poll_ui(), 80);
    EXPECT_EQ(pump.poll_ui(), 40);
    EXPECT_EQ(pump.poll_ui(), 0);
    ASSERT_EQ(seen.size(), 200u);
    for (int i = 0; i < 200; ++i) ASSERT_EQ(seen[static_cast<std::size_t>(i)], i);
}

TEST(UiPumpTest, AFailingHandlerDropsOnlyItsEvent) {
    auto queue = std::make_shared<EventQueue>();
    for (const char* kind : {"a", "throws", "b", "bad_args", "c"}) queue->push({kind});
    std::vector<std::string> seen;
    UiPump pump(queue, [&](const Event& e) {
        if (e.kind == "throws") throw std::runtime_error("widget gone");
        if (e.kind == "bad_args") (void)e.args.at(3).get<double>();  // nlohmann throws
        seen.push_back(e.kind);
    });
    // The count includes the two events whose handling threw. They are missing from seen because
    // the throw comes before push_back.
    EXPECT_EQ(pump.poll_ui(), 5);
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "b", "c"}));
}

}  // namespace
