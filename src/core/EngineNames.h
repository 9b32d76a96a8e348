#pragma once

#include "EngineTable.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <utility>

namespace vrk {

/// An engine name as the table keeps it: in Unicode normalization form C, so that "e" followed
/// by U+0301 and the one character "é" name one engine (and the store, which cannot hold the
/// combining mark, keeps "é" instead of "e?").
QString NormalizedEngineName(const QString &name);

/// True when the name holds a character that the store cannot hold (above U+00FF), which a
/// save writes as "?".
bool StoreChangesName(QStringView name);

/// The trimmed name as a save and a reload give it back: a character above U+00FF as "?", ";"
/// as ",", CR and LF as blanks.
QString StoredNameText(const QString &name);

/// The key under which the store tells names apart: NameKey of the stored text. Two names of
/// one key share a row after the next load.
QString StoredNameKey(const QString &name);
/// The same for a name whose NameKey is already made: most names need no second one.
QString StoredNameKey(const QString &name, const QString &nameKey);

/// `"日本 X" is stored as "?? X" (the store holds no character above U+00FF)`.
QString StoredAsText(const QString &name);

/// The first data row other than `row` whose engine would be the same as `name` for the store:
/// equal ignoring letter case, or written as the same text (StoredNameKey). -1 when there is
/// none or the name is blank.
int FindNameClash(const EngineTable &table, int row, const QString &name);

/// Why renaming the engine of `row` to `name` is refused, for the user ("" when it is not):
/// `another engine is already named "Beta" (row 3; names are compared ignoring letter case)`, or
/// for a name that only the store's "?" makes equal, `"中文 X" would be stored as "?? X", the
/// name of "日本 X" (row 3)`.
QString RenameRefusal(const EngineTable &table, int row, const QString &name);

/// What the user must hear of the names of an import or a merge, one text a line: every name
/// skipped because it clashed (`"中文 X" was skipped: it would be stored as "?? X", the name of
/// "日本 X"`), then every name the store changes (StoredAsText).
QStringList NameNotices(const QList<std::pair<QString, QString>> &clashingNames,
                        const QStringList &namesChangedByStore);

} // namespace vrk
