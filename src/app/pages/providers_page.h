#pragma once
// The providers page: the site's rating of providers for home or mobile connections, in all
// cities or one. The page shows the choice it is given and reports the user's choices; the
// catalogue controller keeps the choice and loads, and the window says what to show.

#include <QString>
#include <QStringList>
#include <QWidget>

#include <string>

#include "ui/page_parts.h"
#include "util/json.h"

class QComboBox;
class QPushButton;

namespace mrv::app {

// The menu's choice that stands for every city; it is never sent to the site.
inline const QString ALL_CITIES = "Все города";

// The text of the row's second line: rating, reviews and measurements as the site sent them.
QString provider_details(const Json& entry);

class ProvidersPage : public QWidget {
    Q_OBJECT

public:
    // Built showing the kept choice: the network type ("home" or "mobile") and city ("" for all).
    ProvidersPage(QWidget* parent, const std::string& type, const std::string& city);

    void show_type(const std::string& type);
    void show_city(const std::string& city);
    // The menu's choices become ALL_CITIES and `names`; the shown choice stays.
    void set_cities(const QStringList& names);
    // "Загрузка…" until the entries come.
    void show_loading();
    void show_entries(const Json& entries);
    const Json& entry(int index) const { return entries_.at(index); }

    QPushButton* seg_home = nullptr;
    QPushButton* seg_mobile = nullptr;
    QComboBox* city_menu = nullptr;
    QWidget* provider_list = nullptr;

signals:
    void type_chosen(const QString& type);
    void city_chosen(const QString& choice);
    // The entry at `index` of the list shown last (see entry()).
    void provider_chosen(int index);

private:
    QWidget* type_row();
    QComboBox* make_city_menu();
    QWidget* row(QWidget* parent, int position, const Json& entry);
    void note(const QString& text, int padding);

    ui::ViewSlot content_;
    Json entries_ = Json::array();
};

}  // namespace mrv::app
