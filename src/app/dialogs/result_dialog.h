#pragma once
// The dialog after a completed test: the four figures in large type and what limited them, the
// server with the user's provider and city, the connection, the data used, the responsiveness
// and the retransmissions, the site's comment, and the ways out: the result's page on the site,
// the share pages, the clipboard and a new test. The site's reply to saving the result may come
// after the dialog opened; it then changes the link and the share texts but not what the card
// shows.

#include <QDialog>

#include <functional>
#include <string>

#include "engine/result_record.h"
#include "site/geo.h"
#include "site/saved_measurement.h"
#include "site/share.h"

class QFont;
class QLayout;
class QPushButton;

namespace mrv::ui {
struct ButtonLook;
}  // namespace mrv::ui

namespace mrv::app {

class ResultDialog : public QDialog {
    Q_OBJECT

public:
    using Opener = std::function<void(const std::string&)>;
    // Where every address the dialog opens goes: the default browser, unless tests catch it.
    static Opener opener;

    struct Shown {
        ResultRecord result;
        SavedMeasurement saved;  // empty while the save has not answered
        Geo geo;                 // the user's provider and city as the site located them
        std::string site;        // the site's base address, for the result's page
    };

    // Builds the card from `shown`, shows the dialog over `window` and holds the program's input
    // while it lives.
    ResultDialog(QWidget* window, Shown shown);

    // A later reply to the save; an empty one changes nothing.
    void apply_saved(const SavedMeasurement& saved);

    std::string page_url() const;
    std::string result_text() const;
    void open_site();
    void copy_result();
    void share_vk();
    void share_tg();
    void share_max();
    void new_test();

    const ResultRecord& result() const { return result_; }
    const SavedMeasurement& saved() const { return saved_; }

signals:
    // The share text is on the clipboard.
    void copied();
    // The dialog is gone; the user wants the next test.
    void new_test_requested();

private:
    void build();
    QWidget* build_card();
    QLayout* build_share_grid();
    QPushButton* make_button(const QString& text, const ui::ButtonLook& look, int height,
                             const QFont& face, void (ResultDialog::*action)());
    void share(Service service);

    ResultRecord result_;
    SavedMeasurement saved_;
    Geo geo_;
    std::string site_;
};

}  // namespace mrv::app
