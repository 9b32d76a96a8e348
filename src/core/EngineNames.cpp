/*
 * Decides when two engine names count as one, and words the messages about it. Names are compared
 * by two keys: one of the name itself, ignoring letter case, and one of the text left after a save
 * and a reload. The clash search uses both, and the refusal text is built from the row it finds.
 */
#include "EngineNames.h"

#include "EngineStore.h"
#include "StoreEncoding.h"

namespace vrk {

QString NormalizedEngineName(const QString &name)
{
    // Nearly every name is ASCII, which is its own normal form: no copy then.
    for (const QChar c : name) {
        if (c.unicode() >= 0x80)
            return name.normalized(QString::NormalizationForm_C);
    }
    return name;
}

bool StoreChangesName(QStringView name)
{
    for (const QChar c : name) {
        if (c.unicode() > 0xFF)
            return true;
    }
    return false;
}

QString StoredNameText(const QString &name)
{
    // Goes through the save's own field writer and back, so its replacements need no second list
    // here. The trim works on the encoded bytes.
    QByteArray field;
    AppendStoreField(field, name);
    return DecodeStoreBytes(TrimBytes(field));
}

namespace {

// A name the save writes as it is: ISO 8859-1 without ";", CR, LF or 0x1A, nothing to trim at
// its ends. Its stored text is the name itself.
bool IsStoredAsItIs(QStringView name)
{
    if (!name.isEmpty() && (IsTrimmedAway(name.front()) || IsTrimmedAway(name.back())))
        return false;
    // Refusing a harmless character costs only the round trip; passing one that the save changes
    // would give a wrong key.
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        if (u > 0xFF || u == u';' || u == u'\r' || u == u'\n' || u == 0x1A)
            return false;
    }
    return true;
}

} // namespace

QString StoredNameKey(const QString &name)
{
    // Most names: no round trip through the bytes a save writes.
    if (IsStoredAsItIs(name))
        return NameKey(name);
    return NameKey(StoredNameText(name));
}

QString StoredNameKey(const QString &name, const QString &nameKey)
{
    // `nameKey` is taken as given, so it must be NameKey of this very name.
    if (IsStoredAsItIs(name))
        return nameKey;
    return NameKey(StoredNameText(name));
}

QString StoredAsText(const QString &name)
{
    // One arg call fills in both texts, so a "%2" inside the name is not taken for a placeholder.
    return QStringLiteral("\"%1\" is stored as \"%2\" (the store holds no character above "
                          "U+00FF)")
        .arg(TrimText(name), StoredNameText(name));
}

int FindNameClash(const EngineTable &table, int row, const QString &name)
{
    const QString trimmed = TrimText(name);
    if (trimmed.isEmpty())
        return -1;
    const QString key = NameKey(trimmed);
    const QString storedKey = StoredNameKey(trimmed);
    for (int r = 1; r < table.RowCount(); ++r) {
        // Without skipping `row`, an engine could not change just the letter case of its own name.
        if (r == row || !table.IsEngineRow(r))
            continue;
        const QString other = table.TrimmedCell(ColEngine, r);
        // Neither key covers the other: "ÿ" and "Ÿ" (U+0178) differ only in case but are stored as
        // "ÿ" and "?", while "Ω1" and "Ψ1" differ but are both stored as "?1".
        if (NameKey(other) == key || StoredNameKey(other) == storedKey)
            return r;
    }
    return -1;
}

QString RenameRefusal(const EngineTable &table, int row, const QString &name)
{
    const int clash = FindNameClash(table, row, name);
    if (clash < 0)
        return {};
    const QString trimmed = TrimText(name);
    const QString other = table.TrimmedCell(ColEngine, clash);
    // Equal names are reported first; only a clash made by the store needs the stored text to
    // explain it.
    if (NameKey(other) == NameKey(trimmed))
        return QStringLiteral("another engine is already named \"%1\" (row %2; names are "
                              "compared ignoring letter case)")
            .arg(other)
            .arg(clash);
    return QStringLiteral("\"%1\" would be stored as \"%2\", the name of \"%3\" (row %4)")
        .arg(trimmed, StoredNameText(trimmed), other)
        .arg(clash);
}

QStringList NameNotices(const QList<std::pair<QString, QString>> &clashingNames,
                        const QStringList &namesChangedByStore)
{
    QStringList notices;
    for (const auto &[name, other] : clashingNames)
        notices.append(QStringLiteral("\"%1\" was skipped: it would be stored as \"%2\", the "
                                      "name of \"%3\"")
                           .arg(name, StoredNameText(name), other));
    for (const QString &name : namesChangedByStore)
        notices.append(StoredAsText(name));
    return notices;
}

} // namespace vrk
