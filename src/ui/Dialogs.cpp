#include "Dialogs.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

namespace vrk::ui {

namespace {
// Message boxes are titled like the program's other boxes: with the application's name.
QString BoxCaption()
{
    return QCoreApplication::applicationName();
}
} // namespace

QStringList DialogSeam::OpenFiles(QWidget *parent, const OpenFileOptions &options)
{
    const QString file = OpenFile(parent, options);
    return file.isEmpty() ? QStringList() : QStringList{file};
}

QString DialogSeam::SaveFile(QWidget *, const OpenFileOptions &)
{
    return {};
}

bool DialogSeam::OpenFolder(const QString &)
{
    return false;
}

int DialogSeam::AskChoice(QWidget *, const QString &, const QString &, const QStringList &,
                          int escapeButton, int)
{
    return escapeButton;
}

namespace {

// The file dialog of every use: open one or several files, or save one.
QStringList RunFileDialog(QWidget *parent, const OpenFileOptions &options,
                          QFileDialog::AcceptMode mode, QFileDialog::FileMode files)
{
    QFileDialog dialog(parent);
    dialog.setAcceptMode(mode);
    dialog.setFileMode(files);
    if (!options.filter.isEmpty()) {
        QString filter = options.filter;
        // "*.*" means every file on the platform these filters come from; Qt's pattern would
        // hide files without a dot in their name.
        filter.replace(QStringLiteral("(*.*)"), QStringLiteral("(*)"));
        dialog.setNameFilters(filter.split(QStringLiteral(";;")));
    }
    if (!options.initialFolder.isEmpty())
        dialog.setDirectory(options.initialFolder);
    // "*" is the designer's way of saying "any extension": nothing to append.
    if (!options.defaultSuffix.isEmpty() && options.defaultSuffix != QStringLiteral("*"))
        dialog.setDefaultSuffix(options.defaultSuffix);
    if (!options.fileName.isEmpty())
        dialog.selectFile(options.fileName);
    // Qt's dialog has no read-only check box, so hideReadOnly needs nothing here.
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles();
}

} // namespace

QString QtDialogs::OpenFile(QWidget *parent, const OpenFileOptions &options)
{
    return RunFileDialog(parent, options, QFileDialog::AcceptOpen,
                         options.mustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile)
        .value(0);
}

QStringList QtDialogs::OpenFiles(QWidget *parent, const OpenFileOptions &options)
{
    return RunFileDialog(parent, options, QFileDialog::AcceptOpen,
                         options.mustExist ? QFileDialog::ExistingFiles : QFileDialog::AnyFile);
}

QString QtDialogs::SaveFile(QWidget *parent, const OpenFileOptions &options)
{
    return RunFileDialog(parent, options, QFileDialog::AcceptSave, QFileDialog::AnyFile).value(0);
}

bool QtDialogs::OpenFolder(const QString &folder)
{
    return QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

bool QtDialogs::AskYesNo(QWidget *parent, const QString &caption, const QString &text)
{
    QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Yes | QMessageBox::No, parent);
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    // Only an explicit Yes goes on: closing the box some other way must not delete anything.
    return box.exec() == QMessageBox::Yes;
}

int QtDialogs::AskChoice(QWidget *parent, const QString &caption, const QString &text,
                         const QStringList &buttons, int escapeButton, int defaultButton)
{
    QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::NoButton, parent);
    box.setTextFormat(Qt::PlainText);
    std::vector<QPushButton *> added;
    for (qsizetype i = 0; i < buttons.size(); ++i)
        added.push_back(box.addButton(buttons[i], i == escapeButton ? QMessageBox::RejectRole
                                                                    : QMessageBox::AcceptRole));
    const auto button = [&added](int i) {
        return i >= 0 && std::size_t(i) < added.size() ? added[std::size_t(i)] : nullptr;
    };
    if (QPushButton *escape = button(escapeButton))
        box.setEscapeButton(escape);
    if (QPushButton *enter = button(defaultButton))
        box.setDefaultButton(enter);
    box.exec();
    for (std::size_t i = 0; i < added.size(); ++i) {
        if (box.clickedButton() == added[i])
            return int(i);
    }
    return escapeButton;
}

void QtDialogs::ShowMessage(QWidget *parent, const QString &text)
{
    QMessageBox box(QMessageBox::NoIcon, BoxCaption(), text, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

void QtDialogs::ShowError(QWidget *parent, const QString &text)
{
    QMessageBox box(QMessageBox::Critical, BoxCaption(), text, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

} // namespace vrk::ui
