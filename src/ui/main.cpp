#include <QApplication>
#include <QLabel>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QLabel window(QStringLiteral("VRK Tool 1.1"));
    window.setWindowTitle(QStringLiteral("VRK Tool 1.1"));
    window.resize(992, 666);
    window.show();
    return app.exec();
}
