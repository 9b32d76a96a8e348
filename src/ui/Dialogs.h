#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace vrk::ui {

/// Settings of one use of the shared open-file dialog. Every use sets all of them.
struct OpenFileOptions
{
    /// File name shown at the start (usually empty).
    QString fileName;
    /// Qt name filter, "Label (*.ext)" form; several entries separated by ";;".
    QString filter;
    /// Suffix added to a typed name that has none (without the dot; "*" means none).
    QString defaultSuffix;
    /// Folder the dialog starts in; empty lets the dialog choose.
    QString initialFolder;
    /// Only an existing file can be chosen.
    bool mustExist = true;
    /// No read-only check box (the native Windows dialog's option; others ignore it).
    bool hideReadOnly = false;
};

/// The window's dialogs: every open-file dialog and message box goes through this, so tests
/// can script the answers.
class DialogSeam
{
public:
    virtual ~DialogSeam() = default;

    /// Shows the open-file dialog; the chosen file, or the empty text when cancelled.
    virtual QString OpenFile(QWidget *parent, const OpenFileOptions &options) = 0;
    /// A modal Yes/No question without icon, No being the default; true for Yes.
    virtual bool AskYesNo(QWidget *parent, const QString &caption, const QString &text) = 0;
    /// The plain message box with an OK button.
    virtual void ShowMessage(QWidget *parent, const QString &text) = 0;
    /// The error box; the text is shown as plain text, never as markup.
    virtual void ShowError(QWidget *parent, const QString &text) = 0;
    /// The open-file dialog with a multiple selection: the chosen files in the dialog's order,
    /// none when cancelled. Without its own form it asks for one file.
    virtual QStringList OpenFiles(QWidget *parent, const OpenFileOptions &options);
    /// The save-file dialog (the options' mustExist and hideReadOnly do not apply): the file to
    /// write, or the empty text when cancelled. Without its own form it is always cancelled.
    virtual QString SaveFile(QWidget *parent, const OpenFileOptions &options);
    /// Opens a folder in the file manager; false when that could not be started.
    virtual bool OpenFolder(const QString &folder);
    /// A modal question with the given buttons, left to right; the index of the button
    /// pressed. Escape (or closing the box) answers `escapeButton`; Enter presses
    /// `defaultButton`. Without its own form the answer is always `escapeButton`.
    virtual int AskChoice(QWidget *parent, const QString &caption, const QString &text,
                          const QStringList &buttons, int escapeButton, int defaultButton);
};

/// The real dialogs: QFileDialog and QMessageBox.
class QtDialogs final : public DialogSeam
{
public:
    QString OpenFile(QWidget *parent, const OpenFileOptions &options) override;
    bool AskYesNo(QWidget *parent, const QString &caption, const QString &text) override;
    void ShowMessage(QWidget *parent, const QString &text) override;
    void ShowError(QWidget *parent, const QString &text) override;
    QStringList OpenFiles(QWidget *parent, const OpenFileOptions &options) override;
    QString SaveFile(QWidget *parent, const OpenFileOptions &options) override;
    bool OpenFolder(const QString &folder) override;
    int AskChoice(QWidget *parent, const QString &caption, const QString &text,
                  const QStringList &buttons, int escapeButton, int defaultButton) override;
};

} // namespace vrk::ui
