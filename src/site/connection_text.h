#pragma once
// A run's connection and the data it used, written out for people.

#include <string>

#include "engine/result_record.h"

namespace mrv {

// "Ethernet", "Wi-Fi", "Мобильная сеть", "VPN", "Локальная петля", "Сеть".
const char* interface_kind_label(InterfaceKind kind);
// An adapter's speed: "100 Мбит/с", "1 Гбит/с", "2.5 Гбит/с".
std::string link_speed_text(int mbps);
// "Ethernet eth0 · 1 Гбит/с", without the speed where the system does not say it.
std::string connection_line(const ConnectionInfo& connection);
// An interface as a choice of the settings: "eth0 — 192.168.1.5" (its first IPv4 address, else
// its first other one that is not link-local, else the name alone).
std::string interface_choice_text(const NetworkInterface& net_interface);
// A stored interface the system does not list: "eth1 — нет в системе".
std::string missing_interface_text(const std::string& name);
// Both directions together: "1.21 ГБ".
std::string data_used_text(const DataUsed& used);
// Both directions together in decimal units with two decimals, in МБ below a GB:
// "Израсходовано: 1.21 ГБ", "Израсходовано: 845.20 МБ".
std::string data_used_line(const DataUsed& used);

}  // namespace mrv
