// VRK_Tool: the window. No arguments, no settings: the store lives beside the executable.
#include "VRK_Tool1.h"

#include <QApplication>
#include <QMessageBox>
#include <exception>

namespace {
void ShowFatal(const QString &message)
{
    QMessageBox box(QMessageBox::Critical, QCoreApplication::applicationName(), message,
                    QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}
} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("VRK_Tool"));
    // An error that escapes the start or the event loop is shown; the program still ends
    // normally.
    try {
        TForm1 form;
        form.show();
        QApplication::exec();
    } catch (const std::exception &e) {
        ShowFatal(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        ShowFatal(QString());
    }
    return 0;
}
