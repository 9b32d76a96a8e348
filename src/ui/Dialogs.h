#pragma once

#include <QString>
#include <QStringList>
#include <deque>
#include <vector>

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
};

/// The real dialogs: QFileDialog and QMessageBox.
class QtDialogs final : public DialogSeam
{
public:
    QString OpenFile(QWidget *parent, const OpenFileOptions &options) override;
    bool AskYesNo(QWidget *parent, const QString &caption, const QString &text) override;
    void ShowMessage(QWidget *parent, const QString &text) override;
    void ShowError(QWidget *parent, const QString &text) override;
};

/// Dialogs for tests: answers come from queues, and every call is recorded.
class ScriptedDialogs final : public DialogSeam
{
public:
    enum class Kind
    {
        OpenFile,
        Question,
        Message,
        Error
    };
    struct Call
    {
        Kind kind;
        QString caption;         ///< Question only
        QString text;            ///< Question, Message, Error
        OpenFileOptions options; ///< OpenFile only
    };

    /// Answers of the next OpenFile calls; when empty, the dialog is "cancelled".
    std::deque<QString> files;
    /// Answers of the next questions; when empty, the answer is No.
    std::deque<bool> answers;
    /// Every call in order.
    std::vector<Call> calls;

    QString OpenFile(QWidget *parent, const OpenFileOptions &options) override;
    bool AskYesNo(QWidget *parent, const QString &caption, const QString &text) override;
    void ShowMessage(QWidget *parent, const QString &text) override;
    void ShowError(QWidget *parent, const QString &text) override;

    /// The calls of one kind, in order.
    std::vector<Call> CallsOf(Kind kind) const;
    /// The texts of the calls of one kind, in order.
    QStringList TextsOf(Kind kind) const;
};

} // namespace vrk::ui
