/*
 * Answers the window's dialogs from queues filled in advance, so no box appears on the screen. A
 * dialog call first appends what it was asked to `calls`, then, where an answer is due, takes the
 * front of its queue, or falls back to a cancel, No or Escape result when nothing is queued. So
 * the queues must be filled before the action that opens the dialogs, and CallsOf and TextsOf read
 * the record afterwards. UseScriptedDialogs puts the object into the window and returns the
 * reference needed for both steps.
 */
#include "ScriptedDialogs.h"

#include "ui/VRK_Tool1.h"

#include <memory>

namespace vrk::ui {

QString ScriptedDialogs::OpenFile(QWidget *, const OpenFileOptions &options)
{
    calls.push_back({Kind::OpenFile, {}, {}, options, {}});
    if (files.empty())
        return {};
    QString file = files.front();
    files.pop_front();
    return file;
}

bool ScriptedDialogs::AskYesNo(QWidget *, const QString &caption, const QString &text)
{
    calls.push_back({Kind::Question, caption, text, {}, {}});
    if (answers.empty())
        return false;
    const bool answer = answers.front();
    answers.pop_front();
    return answer;
}

void ScriptedDialogs::ShowMessage(QWidget *, const QString &text)
{
    calls.push_back({Kind::Message, {}, text, {}, {}});
}

void ScriptedDialogs::ShowError(QWidget *, const QString &text)
{
    calls.push_back({Kind::Error, {}, text, {}, {}});
}

QStringList ScriptedDialogs::OpenFiles(QWidget *, const OpenFileOptions &options)
{
    calls.push_back({Kind::OpenFiles, {}, {}, options, {}});
    // A queued list is used up even when it is empty, which gives a cancelled dialog without
    // touching `files`.
    if (!fileLists.empty()) {
        QStringList chosen = fileLists.front();
        fileLists.pop_front();
        return chosen;
    }
    if (files.empty())
        return {};
    QString file = files.front();
    files.pop_front();
    // An empty name in `files` stands for Cancel, so it becomes an empty list and not a list
    // holding one empty name.
    return file.isEmpty() ? QStringList() : QStringList{file};
}

QString ScriptedDialogs::SaveFile(QWidget *, const OpenFileOptions &options)
{
    calls.push_back({Kind::SaveFile, {}, {}, options, {}});
    if (saveFiles.empty())
        return {};
    QString file = saveFiles.front();
    saveFiles.pop_front();
    return file;
}

bool ScriptedDialogs::OpenFolder(const QString &folder)
{
    calls.push_back({Kind::OpenFolder, {}, folder, {}, {}});
    return folderOpens;
}

int ScriptedDialogs::AskChoice(QWidget *, const QString &caption, const QString &text,
                               const QStringList &buttons, int escapeButton, int)
{
    calls.push_back({Kind::Choice, caption, text, {}, buttons});
    if (choices.empty())
        return escapeButton;
    const int choice = choices.front();
    choices.pop_front();
    return choice;
}

std::vector<ScriptedDialogs::Call> ScriptedDialogs::CallsOf(Kind kind) const
{
    std::vector<Call> result;
    for (const Call &call : calls) {
        if (call.kind == kind)
            result.push_back(call);
    }
    return result;
}

QStringList ScriptedDialogs::TextsOf(Kind kind) const
{
    QStringList result;
    for (const Call &call : calls) {
        if (call.kind == kind)
            result << call.text;
    }
    return result;
}

ScriptedDialogs &UseScriptedDialogs(TForm1 &form)
{
    auto scripted = std::make_unique<ScriptedDialogs>();
    // Taken before the move: afterwards `scripted` no longer owns the object, while the object
    // itself keeps its address.
    ScriptedDialogs &result = *scripted;
    form.SetDialogs(std::move(scripted));
    return result;
}

} // namespace vrk::ui
