/*
 * Turns raw counts and byte sizes into the display rows of the cache page. A fixed table supplies
 * the wording, build() pairs each table entry with its figures by position, and small helpers
 * format the summary and decide whether a row has data. Nothing here measures files or keeps
 * state, so the rows depend only on the CacheFigures passed in.
 */
#include "model/cachecategories.h"

namespace CacheCategories {

namespace {

struct Text
{
    const char *id;
    const char *title;
    const char *description;
    const char *confirmMessage;
};

// The order is a contract: build() reaches these entries by index 0 to 6 and ids() reports them in
// the same sequence, so moving or inserting a row means changing build() as well.
constexpr Text texts[] = {
    {"history", "查词历史与次数", "本机查词记录及查词次数，清除后「最近查词」和重复次数标记会重置。",
     "将清空本机的全部查词历史与次数统计，不影响云词本和账号登录。"},
    {"contexts", "我的例句（本机缓存）", "本机保存与缓存的例句及自测次数，不影响墨墨云端例句。",
     "仅清空本机保存与缓存的例句，不影响已同步到墨墨云端的例句。"},
    {"spelling", "拼写易错记录", "拼写默写中记住的易错位置与针对练习记录。",
     "将清空已记录的拼写易错点，后续拼写练习会重新记录。"},
    {"mistakes", "错题本记录", "拼写默写与例句四选一自测累计的待巩固错题。",
     "将清空错题本中的全部待巩固错词记录，不会影响云词本和账号数据。"},
    {"flashcards", "自测进度", "顽固单词、云词本与例句自测的本机进度。",
     "将清除所有本地卡片自测与例句自测进度，下次打开将重新开始。"},
    {"stubborn", "顽固单词缓存", "保存在本机的顽固单词列表，清除后联网会自动重新同步。",
     "将清除本机缓存的顽固单词列表，不会退出账号，联网后会自动重新同步。"},
    {"network", "网络与临时缓存", "真题例句、在线释义、翻译、语音缓存及临时文件。",
     "将清除在线查询、翻译与语音缓存及临时文件，下次使用时重新获取。"},
};

CacheCategoryInfo info(const Text &text, QString summary, bool hasData)
{
    return CacheCategoryInfo{QString::fromUtf8(text.id),          QString::fromUtf8(text.title),
                             QString::fromUtf8(text.description), std::move(summary),
                             hasData,                             QString::fromUtf8(text.confirmMessage)};
}

// A counted category: "n <unit> · size" with data, else its empty text.
CacheCategoryInfo counted(const Text &text, qint64 count, qint64 bytes, const char *unit, const char *empty)
{
    // A count of 3 with 1536 bytes and the unit 条例句 gives "3 条例句 · 1.5 KB". With a count below 1
    // the bytes are ignored, so size alone does not mark the category as holding data.
    if (count >= 1)
        return info(text, QStringLiteral("%1 %2 · %3").arg(count).arg(QString::fromUtf8(unit), formatBytes(bytes)), true);
    return info(text, QString::fromUtf8(empty), false);
}

} // namespace

QString formatBytes(qint64 bytes)
{
    if (bytes <= 0)
        return QStringLiteral("0 B");
    if (bytes < 1024)
        return QStringLiteral("%1 B").arg(bytes);
    // QString::number formats with a point whatever the locale.
    if (bytes < 1024 * 1024)
        return QString::number(double(bytes) / 1024, 'f', 1) + QStringLiteral(" KB");
    return QString::number(double(bytes) / (1024 * 1024), 'f', 2) + QStringLiteral(" MB");
}

QStringList ids()
{
    QStringList list;
    for (const Text &text : texts)
        list.append(QString::fromUtf8(text.id));
    return list;
}

QList<CacheCategoryInfo> build(const CacheFigures &figures)
{
    const J &stats = figures.stats;
    const auto number = [&stats](const char *key) { return stats[key].intValue(); };
    QList<CacheCategoryInfo> list;

    const qint64 history = figures.historyCount;
    list.append(info(texts[0], history >= 1 ? QStringLiteral("%1 条记录").arg(history) : QStringLiteral("暂无记录"), history != 0));
    list.append(counted(texts[1], number("contextCount"), number("contextBytes"), "条例句", "暂无数据"));
    list.append(counted(texts[2], number("spellingCount"), number("spellingBytes"), "个单词", "暂无记录"));
    list.append(counted(texts[3], number("mistakeCount"), number("mistakeBytes"), "个错词", "暂无错词"));
    // Two sources share this row: 2 quiz entries from the stats and 1 flashcard file read as 3
    // 份进度, with their bytes added up too.
    list.append(counted(texts[4], number("contextQuizCount") + figures.flashcardFiles,
                        number("contextQuizBytes") + figures.flashcardBytes, "份进度", "暂无进度"));
    list.append(counted(texts[5], figures.stubbornFiles, figures.stubbornBytes, "份缓存", "暂无缓存"));

    const qint64 memory = number("memoryCount");
    // Update files bring bytes but no item count, so the summary can be empty, size only, count
    // only or both. With no memory items and 2048 bytes of updates it reads "2.0 KB".
    const qint64 updates = figures.updatesBytes;
    const qint64 total = number("memoryBytes") + updates;
    QString network;
    if (memory < 1 && updates < 1)
        network = QStringLiteral("暂无缓存");
    else if (memory < 1)
        network = formatBytes(total);
    else if (total < 1)
        network = QStringLiteral("%1 项缓存").arg(memory);
    else
        network = QStringLiteral("%1 项缓存 · %2").arg(memory).arg(formatBytes(total));
    list.append(info(texts[6], network, memory >= 1 || updates >= 1));
    return list;
}

} // namespace CacheCategories
