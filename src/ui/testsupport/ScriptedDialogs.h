#pragma once

#include "ui/Dialogs.h"

#include <QString>
#include <QStringList>
#include <deque>
#include <vector>

class TForm1;

namespace vrk::ui {

/// Dialogs for tests: answers come from queues, and every call is recorded.
class ScriptedDialogs final : public DialogSeam
{
public:
    enum class Kind
    {
        OpenFile,
        Question,
        Message,
        Error,
        OpenFiles,
        SaveFile,
        OpenFolder,
        Choice
    };
    struct Call
    {
        Kind kind;
        QString caption;         ///< Question and Choice only
        QString text;            ///< Question, Message, Error; the folder of OpenFolder
        OpenFileOptions options; ///< OpenFile, OpenFiles, SaveFile
        QStringList buttons;     ///< Choice only
    };

    /// Answers of the next OpenFile calls; when empty, the dialog is "cancelled".
    std::deque<QString> files;
    /// Answers of the next questions; when empty, the answer is No.
    std::deque<bool> answers;
    /// Answers of the next OpenFiles calls; when empty, one answer of `files` is taken.
    std::deque<QStringList> fileLists;
    /// Answers of the next SaveFile calls; when empty, the dialog is "cancelled".
    std::deque<QString> saveFiles;
    /// Whether OpenFolder succeeds (it fails on a desktop without a file manager).
    bool folderOpens = true;
    /// Buttons pressed in the next AskChoice boxes; when empty, Escape.
    std::deque<int> choices;
    /// Every call in order.
    std::vector<Call> calls;

    QString OpenFile(QWidget *parent, const OpenFileOptions &options) override;
    bool AskYesNo(QWidget *parent, const QString &caption, const QString &text) override;
    void ShowMessage(QWidget *parent, const QString &text) override;
    void ShowError(QWidget *parent, const QString &text) override;
    QStringList OpenFiles(QWidget *parent, const OpenFileOptions &options) override;
    QString SaveFile(QWidget *parent, const OpenFileOptions &options) override;
    bool OpenFolder(const QString &folder) override;

    int AskChoice(QWidget *parent, const QString &caption, const QString &text,
                  const QStringList &buttons, int escapeButton, int defaultButton) override;

    /// The calls of one kind, in order.
    std::vector<Call> CallsOf(Kind kind) const;
    /// The texts of the calls of one kind, in order.
    QStringList TextsOf(Kind kind) const;
};

/// Gives the window scripted dialogs instead of the real ones; they live as long as the window
/// or until its dialogs are set again.
ScriptedDialogs &UseScriptedDialogs(TForm1 &form);

} // namespace vrk::ui
