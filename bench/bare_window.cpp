// mrv_bare_window: the smallest Qt window there is, built against the same Qt as the program, for
// bench/window_cost.sh to hold the program's start-up and resting cost against.

#include <QApplication>
#include <QLabel>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QLabel label("Miravel");
    label.resize(470, 780);
    label.show();
    return app.exec();
}
