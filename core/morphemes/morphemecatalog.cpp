/*
 * Holds the handbook's teaching data as literals and turns it into lists on first use: the
 * prefixes, roots and suffixes, the five lessons, and a further table of common roots. Small
 * builder functions split the space-separated strings and fill an Entry, build() lists the entries
 * through them, and entries() gives each one a unique id before publishing the list. Each public
 * function keeps its list in a function-local static and returns a const reference, so the data is
 * built once and its elements keep their addresses. The order of the table matters, since ids and
 * quiz answers are derived from positions in it.
 */
#include "core/morphemes/morphemecatalog.h"

#include <QSet>

namespace MorphemeCatalog {

namespace {

// Group headings, shared as constants so that the entries of a group carry exactly the same text.
// They are namespace-scope objects, and build() reads them when entries() is first called. That
// first call must therefore not come from a static initializer in another source file: the order
// of initialization across files is not fixed, and the headings might not be constructed yet.
const QString negation = QStringLiteral("否定与反向");
const QString direction = QStringLiteral("方向与时间");
const QString measure = QStringLiteral("数量与程度");
const QString otherPrefix = QStringLiteral("其他前缀");
const QString coreRoot = QStringLiteral("核心词根");
// The four suffix headings do double duty: suffix() stores the same string as the entry's group
// and as its role. Changing one changes both the heading and the badge the quiz shows for the
// entry.
const QString nounSuffix = QStringLiteral("名词后缀");
const QString adjectiveSuffix = QStringLiteral("形容词后缀");
const QString verbSuffix = QStringLiteral("动词后缀");
const QString adverbSuffix = QStringLiteral("副词后缀");

// Fills the fields that all three categories share; root() and suffix() call it too and then
// replace what differs. The text arrives as narrow literals decoded as UTF-8, so the source has to
// be compiled with UTF-8 as its execution character set or the Chinese text comes out garbled.
Entry prefix(const char *spellings, const char *meaning, const char *role, const QString &group, const char *tip,
             bool starter, const char *examples)
{
    Entry entry;
    entry.category = QStringLiteral("prefix");
    // Exactly one space must separate the spellings. The split keeps empty parts, so a doubled or
    // trailing space would add an empty spelling, and every word contains the empty string: for a
    // root, the quiz would then refuse every candidate word as a wrong option.
    entry.spellings = QString::fromUtf8(spellings).split(QLatin1Char(' '));
    // Only the first spelling is shown, so "in im il ir" appears as "in-". An empty string still
    // splits into one empty part, which means first() has an element to return whatever the input.
    entry.form = entry.spellings.first() + QLatin1Char('-');
    entry.meaning = QString::fromUtf8(meaning);
    entry.role = QString::fromUtf8(role);
    entry.group = group;
    entry.tip = QString::fromUtf8(tip);
    entry.starter = starter;
    // The order of the examples carries meaning. The quiz uses a root's first example as the right
    // answer, shows the first two when a spelling has several senses, and lists the first four as
    // related words.
    entry.examples = QString::fromUtf8(examples).split(QLatin1Char(' '));
    return entry;
}

// One sense of a spelling that has several.
Entry sense(Entry entry, const char *cues, Fallback fallback, bool boundOnly = false)
{
    // Cues are Chinese fragments of one or more characters, such as "解" or "取消". Unlike the
    // spellings, they are split with empty parts skipped, so "" gives an empty list and not a list
    // holding one empty cue, which would be found in any text.
    entry.cues = QString::fromUtf8(cues).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // Entries that do not pass through sense() keep the defaults of Entry for the cues, the
    // fallback and the bound flag.
    entry.fallback = fallback;
    entry.boundOnly = boundOnly;
    return entry;
}

// Reuses prefix() and then overwrites the category and the form. Every root gets the same role and
// the same group, so neither is a parameter.
Entry root(const char *spellings, const char *meaning, const char *tip, bool starter, const char *examples)
{
    Entry entry = prefix(spellings, meaning, "词根", coreRoot, tip, starter, examples);
    // The quiz compares this exact string: only entries of category "root" get the second kind of
    // question, and only their examples are offered as wrong words there.
    entry.category = QStringLiteral("root");
    // A root shows all its spellings, since none of them leads: "spect spic" becomes "spect,
    // spic", replacing the "spect-" that prefix() had built.
    entry.form = entry.spellings.join(QStringLiteral(", "));
    return entry;
}

// Takes the role as a QString where prefix() takes a narrow literal, because it is one of the
// shared suffix headings. It is handed to prefix() as the group, with an empty role that is filled
// in afterwards.
Entry suffix(const char *spellings, const char *meaning, const QString &role, const char *tip, bool starter,
             const char *examples)
{
    Entry entry = prefix(spellings, meaning, "", role, tip, starter, examples);
    entry.category = QStringLiteral("suffix");
    entry.role = role;
    // The hyphen goes in front and only the first spelling is shown, so "tion sion ation ion"
    // appears as "-tion".
    entry.form = QLatin1Char('-') + entry.spellings.first();
    return entry;
}

// Lists the entries in the order entries() publishes them. Where a spelling has several senses,
// each sense is an entry of its own, and the position decides the id: the negative "un" comes
// first and becomes "prefix-un", the one for undoing an action becomes "prefix-un2". Swapping two
// such entries, or putting a new one before them, therefore moves their ids to other meanings,
// which matters to anything that has stored an id. New senses belong after the existing ones.
QList<Entry> build()
{
    // The senses of one spelling are balanced against each other: at most one of them has
    // Fallback::Always, while "dis" and "re" split the remainder between FreeRest and BoundRest. A
    // sense without cues, such as "in" 向内 or "en" 使……, never has Fallback::Never. The wording of a
    // meaning also steers the quiz, which compares meanings character by character: adding 向 to a
    // prefix's meaning, for instance, removes it as a wrong option for every other prefix whose
    // meaning contains 向. Keep meanings short for that reason.
    return {
        // Prefixes that turn a meaning round.
        sense(prefix("un", "不，未", "否定前缀", negation, "最常见的否定：un + 形容词 = 反义词", true,
                     "unhappy unable unknown"),
              "不 无 非 未 没 失 缺", Fallback::Always),
        sense(prefix("un", "解开，取消", "前缀", negation, "un + 动词 = 把动作倒回去：lock 锁 → unlock 开锁", false,
                     "undo unlock unpack untie"),
              "解 开 卸 拆 撤 揭 松 取消", Fallback::Never),
        sense(prefix("in im il ir", "不，无", "否定前缀", negation,
                     "随后字母变形：b/m/p 前写 im，l 前写 il，r 前写 ir", true, "incorrect impossible illegal irregular"),
              "不 无 非 未 没 缺 失", Fallback::Never),
        sense(prefix("dis", "不，相反", "否定前缀", negation, "dis + 词 = 反义：like 喜欢 → dislike 不喜欢", true,
                     "dislike disagree disappear"),
              "不 无 非 失 缺 反 错 取消", Fallback::FreeRest),
        sense(prefix("dis", "分开，散开", "前缀", direction, "dis 像“拆”：拆开、散开", false,
                     "distribute dismiss dissolve disperse"),
              "分 散 离 开 解 拆 除 断", Fallback::BoundRest, true),
        prefix("non", "非，无", "否定前缀", negation, "non 读起来像“弄”没了：非……", false, "nonsense nonstop"),
        prefix("mis", "错误，坏", "否定前缀", negation, "mis 与 miss（错过）同源：弄错", true,
               "mistake misunderstand mislead"),
        prefix("anti", "反对，抗", "否定前缀", negation, "anti 像“安提”——反着提意见", false,
               "antibody antiwar antisocial"),
        sense(prefix("de", "去除，相反", "否定前缀", negation, "de 把东西拿掉：defrost 除霜、decode 解码", true,
                     "defrost decode deforest"),
              "去 除 解 脱 消 反 撤 拆 无 不 非 散 分 离", Fallback::Always),
        sense(prefix("de", "向下，降低", "前缀", direction, "de 往下走：decline 下降、depress 压下", true,
                     "decline decrease depress descend depend describe"),
              "下 降 减 低 落 贬 沉 跌 衰 压 轻 扣除", Fallback::Never),
        prefix("counter", "反，对抗", "否定前缀", negation, "counter（柜台）把两边隔开：对着干", false,
               "counterattack counterpart"),
        // Where and when.
        sense(prefix("re", "再，又", "前缀", direction, "re = again：rebuild 重建、rewrite 重写", true,
                     "rebuild rewrite review renew"),
              "再 重 又 复 更新 续", Fallback::FreeRest),
        sense(prefix("re", "回，向后", "前缀", direction, "re = back：return 返回、recall 召回", true,
                     "return recall repay reflect"),
              "回 返 退 归 反 后 还 报 恢复 撤 缩 重新获得 重获", Fallback::BoundRest),
        prefix("pre", "在前，预先", "前缀", direction, "pre 与 before 同义：事先", true, "predict preview prepare"),
        prefix("post", "在后", "前缀", direction, "post 与 after 同义：之后", false, "postwar postpone"),
        prefix("fore", "前，预先", "前缀", direction, "fore 就是 before 的后半：在前面", false,
               "forecast foresee forehead"),
        sense(prefix("pro", "向前", "前缀", direction, "pro 是“往前推”", true, "progress produce proceed promote"),
              "前进 向前 推 促", Fallback::Always),
        sense(prefix("pro", "预先，在前", "前缀", direction, "pro 也表示“在前”：prologue 序言", false,
                     "prologue prophet program"),
              "预 先 序 前言", Fallback::Never),
        sense(prefix("ex e ef", "向外，出", "前缀", direction, "ex 就是 exit 的开头：出去", true,
                     "export exclude exit"),
              "出 外", Fallback::Always),
        sense(prefix("ex", "前任的", "前缀", direction, "ex- 加连字符放在身份前：ex-wife 前妻", false, "ex-wife"),
              "前", Fallback::Never),
        prefix("inter", "在……之间，相互", "前缀", direction, "inter 像“互联网”（internet）连接彼此", true,
               "international interview interact"),
        prefix("trans", "穿过，转移", "前缀", direction, "trans 穿过去、转到另一边", true,
               "transport translate transform"),
        prefix("sub suc suf sup sus", "在下，次，副", "前缀", direction, "sub 像 subway（地铁）：在下面", true,
               "subway submarine support"),
        prefix("super sur", "在上，超过", "前缀", direction, "super 超人：在上、超过", true,
               "supermarket superior surface"),
        prefix("over", "过度，在上", "前缀", direction, "over 越过：太多了", false, "overcome overlook overwork"),
        prefix("under", "在下，不足", "前缀", direction, "under 在下面：不够", false,
               "underground understand underline"),
        prefix("out", "向外，超过", "前缀", direction, "out 出去，也表示胜过", false,
               "outside outcome outstanding"),
        prefix("ad ac af ag al an ap ar as at", "向，去，加强", "前缀", direction,
               "ad 会变成后面字母的样子：accept、affect、attract", true, "adapt accept attract"),
        prefix("con com col cor co", "共同，一起", "前缀", direction,
               "con 表示“和……一起”；b/m/p 前写 com，l 前写 col，r 前写 cor", true,
               "connect combine collect correct"),
        sense(prefix("in im il ir", "向内，进入", "前缀", direction, "in 表示里面，和否定的 in 同形不同义", true,
                     "include import inside inspect"),
              "", Fallback::Always),
        prefix("tele", "远", "前缀", direction, "tele 远距离：电话、电视", false, "telephone television telescope"),
        prefix("ab abs", "离开，脱离", "前缀", direction, "ab 离开：不在场", false, "absent abnormal absorb"),
        sense(prefix("per", "贯穿，始终", "前缀", direction, "per 一路穿过去：pervade 遍及", false,
                     "persist permanent pervade"),
              "通 透 穿 遍 渗 持 久 常 永 始终", Fallback::Never),
        sense(prefix("per", "完全，彻底", "前缀", direction, "per 做到底：perfect 完美", false,
                     "perfect perform persuade"),
              "完 彻", Fallback::Always),
        prefix("ob op oc of", "逆，反对，朝向", "前缀", direction, "ob 挡在对面", false, "object oppose obstacle"),
        sense(prefix("en em", "使……", "前缀", otherPrefix, "en 把名词或形容词变成动词", true,
                     "enable enlarge empower"),
              "", Fallback::Always),
        sense(prefix("en em", "进入，置于……中", "前缀", otherPrefix, "en 放进去：enclose 围住、embark 上船", false,
                     "enclose embark embed"),
              "进入 入 围 装 包 嵌 陷 上船 卷入 缠 吞 登", Fallback::Never),
        sense(prefix("a an", "不，无", "否定前缀", negation, "a 在希腊词前表示没有：atypical 非典型的", false,
                     "atypical asymmetry amoral"),
              "不 无 非", Fallback::Never),
        sense(prefix("a", "在……，处于……", "前缀", otherPrefix, "a + 名词或动词 = 处于某状态：asleep 睡着的", false,
                     "asleep aboard ashore ahead"),
              "", Fallback::FreeRest),
        prefix("auto", "自己，自动", "前缀", otherPrefix, "auto 自动的、自己的", false,
               "automatic autobiography"),
        // Counting and measure.
        prefix("uni", "单一", "数词前缀", measure, "uni 一：unicorn 独角兽", true, "uniform unite unique"),
        prefix("bi", "二，双", "数词前缀", measure, "bi 二：bicycle 两个轮子", true, "bicycle bilingual"),
        prefix("tri", "三", "数词前缀", measure, "tri 三：triangle 三个角", false, "triangle tricycle"),
        prefix("multi", "多", "前缀", measure, "multi 多：multimedia 多媒体", false, "multiple multimedia"),
        prefix("semi", "半", "前缀", measure, "semi 半：semifinal 半决赛", false, "semifinal semicircle"),
        prefix("micro", "微小", "前缀", measure, "micro 微：microscope 显微镜", false,
               "microscope microwave"),
        // Roots.
        root("spect spic", "看", "spect 像 inspect 的“看”：眼睛盯着看", true, "inspect expect respect"),
        root("dict", "说，讲", "dict 说：dictionary 说词的书", true, "predict dictionary contradict"),
        root("port", "拿，运", "port 港口：货物运进运出", true, "import export transport"),
        root("duct duce duc", "引导，带领", "duc 引导：conductor 乐队指挥", true, "produce reduce conduct"),
        root("ject", "投，掷", "ject 扔：project 向前扔出的计划", true, "reject project inject"),
        root("script scrib scribe", "写", "scribe 写字的人：写", true, "describe subscribe manuscript"),
        root("vis vid vise", "看", "vis 看：vision 视力、video 录像", true, "visible vision revise"),
        root("aud", "听", "aud 听：audience 听众", true, "audience audio auditorium"),
        root("mit miss", "送，放出", "mit 送：missile 发射出去的导弹", true, "admit permit mission"),
        root("form", "形状，形成", "form 形式：uniform 一样的形状", true, "inform reform uniform"),
        root("struct", "建造", "struct 建：structure 结构", true, "construct instruct structure"),
        root("tract", "拉，拖", "tract 拉：tractor 拖拉机", true, "attract contract tractor"),
        root("rupt", "破，断", "rupt 破裂：break 的拉丁说法", true, "interrupt erupt bankrupt"),
        root("press", "压", "press 按、压：pressure 压力", true, "express impress depress"),
        root("cred", "相信", "cred 信：credit 信用", false, "credit incredible credible"),
        root("fer", "带来，承受", "fer 运送：transfer 转运", true, "transfer offer refer"),
        root("pos pon pose", "放置", "pose 放：position 放的位置", true, "position oppose component"),
        root("vent ven", "来", "ven 来：event 出来的事", true, "event prevent invent"),
        root("graph", "写，画", "graph 图：photograph 用光画的画", true, "photograph paragraph autograph"),
        root("logy log", "言，学科", "logy 学：biology 生物学", true, "biology technology psychology"),
        root("bio", "生命", "bio 生命：biology 研究生命", true, "biology biography"),
        root("phon phone", "声音", "phone 声音：telephone 远方的声音", true, "telephone microphone symphony"),
        root("chron", "时间", "chron 时间：chronic 长期的", false, "chronic synchronize"),
        root("manu", "手", "manu 手：manual 手工的", false, "manual manufacture manuscript"),
        root("pend pens", "悬挂；称量，花费", "pend 挂：pendant 挂坠", true, "depend suspend expensive"),
        root("cept ceive cap", "拿，取", "cept 拿：accept 拿过来", true, "accept receive capture"),
        root("fect fact fic", "做", "fact 做：factory 做东西的地方", true, "effect factory efficient"),
        root("voc voke vok", "叫喊，声音", "voc 声音：vocal 嗓音的", false, "vocabulary advocate provoke"),
        root("mot mote mov mob", "动", "mot 动：motor 马达", true, "motion remote promote"),
        root("cur curr", "跑，流", "cur 跑：current 流动的", false, "current occur excursion"),
        root("sta stit stat", "站立", "sta 站：stable 站得稳", true, "stable institute statue"),
        root("sens sent", "感觉", "sens 感觉：sense 感觉", true, "sensitive consent sentiment"),
        root("tain ten", "握住，保持", "tain 拿住：contain 装在里面", true, "contain obtain maintain"),
        root("vert vers", "转", "vert 转：reverse 转回去", true, "convert reverse version"),
        root("flect flex", "弯曲", "flex 弯：flexible 能弯的", false, "reflect flexible"),
        root("clud clus clude", "关闭", "clude 关：include 关在里面", true, "include exclude conclusion"),
        root("cide cis", "切，杀", "cide 切：decide 一刀切下定论", false, "decide precise concise"),
        root("cede ceed cess", "走，让步", "cess 走：process 向前走的过程", true, "proceed success process"),
        root("gress", "走，步", "gress 步：progress 向前走", true, "progress aggressive congress"),
        root("nat", "出生", "nat 生：native 土生的", false, "native nation innate"),
        root("mort", "死", "mort 死：mortal 终有一死的", false, "mortal immortal mortgage"),
        root("ann enn", "年", "ann 年：annual 每年的", false, "annual anniversary"),
        root("loc", "地方", "loc 地点：local 本地的", false, "local locate location"),
        root("ped", "脚", "ped 脚：pedal 踏板", false, "pedal pedestrian"),
        // Suffixes.
        suffix("tion sion ation ion", "行为，过程，结果", nounSuffix, "动词 + tion = 名词：act → action", true,
               "action decision education"),
        suffix("ment", "行为，结果", nounSuffix, "动词 + ment = 名词：move → movement", true,
               "movement agreement development"),
        suffix("ness", "性质，状态", nounSuffix, "形容词 + ness = 名词：kind → kindness", true,
               "kindness happiness darkness"),
        suffix("er or", "做……的人或物", nounSuffix, "teach → teacher，act → actor", true,
               "teacher actor computer"),
        suffix("ist", "……者，……家", nounSuffix, "ist 专家：scientist 科学家", true,
               "scientist artist pianist"),
        suffix("ity ty", "性质，状态", nounSuffix, "形容词 + ity = 名词：able → ability", true,
               "ability reality safety"),
        suffix("ance ence ancy ency", "性质，行为", nounSuffix, "常与 ant/ent 形容词对应", true,
               "importance difference emergency"),
        suffix("ship", "身份，关系", nounSuffix, "friend + ship = 友谊", false, "friendship leadership"),
        suffix("ism", "主义，行为", nounSuffix, "ism 主义：tourism 旅游业", false, "tourism criticism"),
        suffix("ee", "被……的人", nounSuffix, "employ → employee 被雇的人", false, "employee trainee"),
        suffix("hood", "身份，时期", nounSuffix, "child + hood = 童年", false, "childhood neighborhood"),
        suffix("dom", "领域，状态", nounSuffix, "free + dom = 自由", false, "freedom kingdom wisdom"),
        suffix("able ible", "可……的，能……的", adjectiveSuffix, "able 就是“能”：readable 可读的", true,
               "comfortable possible visible"),
        suffix("ful", "充满……的", adjectiveSuffix, "full 少一个 l：充满", true, "useful careful beautiful"),
        suffix("less", "无……的", adjectiveSuffix, "less 更少：没有", true, "careless homeless useless"),
        suffix("ous ious", "有……性质的", adjectiveSuffix, "ous 多：dangerous 危险多的", true,
               "dangerous famous various"),
        suffix("ive ative", "有……倾向的", adjectiveSuffix, "ive 爱做……：active 活跃的", true,
               "active creative expensive"),
        suffix("al ial", "……的", adjectiveSuffix, "名词 + al = 形容词：nation → national", true,
               "national natural personal"),
        suffix("ic ical", "……的", adjectiveSuffix, "ic 与学科相关：scientific", true,
               "scientific historic economic"),
        suffix("ant ent", "……的；……者", adjectiveSuffix, "ant/ent 形容词，对应 ance/ence 名词", true,
               "important different assistant"),
        suffix("ish", "略带……的，……国的", adjectiveSuffix, "ish 有点：childish 孩子气的", false,
               "childish selfish English"),
        suffix("y", "多……的", adjectiveSuffix, "名词 + y = 形容词：rain → rainy", false,
               "rainy sunny healthy"),
        suffix("ize ise", "使……化", verbSuffix, "ize 变成：modernize 使现代化", true,
               "modernize realize organize"),
        suffix("ify fy", "使……", verbSuffix, "fy 做成：simplify 使简单", true, "simplify classify satisfy"),
        suffix("en", "使变得", verbSuffix, "形容词 + en = 动词：wide → widen", false,
               "widen strengthen shorten"),
        suffix("ate", "使，做", verbSuffix, "ate 做成动词：activate", false, "activate create separate"),
        suffix("ly", "……地", adverbSuffix, "形容词 + ly = 副词：quick → quickly", true,
               "quickly happily carefully"),
        suffix("ward wards", "向……", adverbSuffix, "ward 方向：backward 向后", false,
               "backward forward upward"),
        suffix("wise", "以……方式", adverbSuffix, "wise 方面：otherwise 否则", false, "otherwise likewise clockwise"),
    };
}

} // namespace

// The quiz keeps pointers to these elements and compares them by address, so the list must stay
// unchanged once it is published. Ids are assigned inside the initializer, before any caller can
// see the list, and the language guarantees that the initializer runs once even when several
// threads make the first call together.
const QList<Entry> &entries()
{
    static const QList<Entry> all = [] {
        QList<Entry> built = build();
        // "prefix-in", and "prefix-in2" for the second entry spelt alike.
        QSet<QString> taken;
        for (Entry &entry : built) {
            // The category is part of the id, so the prefix "en" and the suffix "en" do not
            // collide: they become "prefix-en" and "suffix-en". Only the first spelling counts
            // here, which is why "ex e ef" and "ex" do compete, and the later one, meaning 前任的,
            // becomes "prefix-ex2".
            const QString base = entry.category + QLatin1Char('-') + entry.spellings.first();
            entry.id = base;
            // Numbering starts at 2 because the first holder keeps the bare id. The loop tries
            // numbers until one is free, so a third entry with the same base would find "2" taken
            // and get "3".
            for (int number = 2; taken.contains(entry.id); ++number)
                entry.id = base + QString::number(number);
            // Recorded right away, since the next entry is checked against all the ids given out
            // so far.
            taken.insert(entry.id);
        }
        return built;
    }();
    return all;
}

// Five short lessons in teaching order: the parts of a word, prefixes, roots, suffixes, and
// finally the words that should not be taken apart. Each gives a step label, a title, an
// explanation, three points to remember and a few words to try. The braces fill Lesson by
// position, so reordering its members would put texts in the wrong fields, and the compiler would
// not object where the types match.
const QList<Lesson> &lessons()
{
    // The step numbers are written into the labels and not counted, so inserting or moving a
    // lesson means relabelling those after it. The spelling rules quoted here, such as "im-"
    // before b, m and p, repeat the tips of the prefix table and should be changed together with
    // them.
    static const QList<Lesson> all{
        {QStringLiteral("第 1 步"), QStringLiteral("一个单词 = 前缀 + 词根 + 后缀"),
         QStringLiteral("多数长单词都由三种部件拼成：前缀改变方向或否定，词根给出核心意思，后缀决定词性。"),
         {QStringLiteral("词根是核心意思，几乎每个单词都有"), QStringLiteral("前缀在词根前，常表示方向、否定或数量"),
          QStringLiteral("后缀在词根后，主要决定词性")},
         {QStringLiteral("predict"), QStringLiteral("export")}},
        {QStringLiteral("第 2 步"), QStringLiteral("先记最常用的前缀"),
         QStringLiteral("否定类（un-、in-、dis-）和方向类（re-、pre-、ex-）覆盖了大部分常见单词。"),
         {QStringLiteral("un-、in-、dis- 把意思变成相反"), QStringLiteral("re- 再、回；pre- 预先；ex- 向外"),
          QStringLiteral("in- 遇到 b/m/p 会写成 im-，遇到 l/r 写成 il-/ir-")},
         {QStringLiteral("unhappy"), QStringLiteral("impossible"), QStringLiteral("review")}},
        {QStringLiteral("第 3 步"), QStringLiteral("用词根串起一个词族"),
         QStringLiteral("记住一个词根，就能一次认出一串单词：spect（看）→ inspect、respect、expect。"),
         {QStringLiteral("先找出单词中间的核心部件"), QStringLiteral("同一词根常有几种拼写：vis / vid"),
          QStringLiteral("在词根词族里比较前缀的差别")},
         {QStringLiteral("inspect"), QStringLiteral("visible")}},
        {QStringLiteral("第 4 步"), QStringLiteral("看后缀，判断词性"),
         QStringLiteral("后缀告诉你单词是名词、形容词、动词还是副词，阅读时能快速猜出用法。"),
         {QStringLiteral("-tion、-ment、-ness 多为名词"), QStringLiteral("-able、-ful、-ous、-ive 多为形容词"),
          QStringLiteral("-ize、-ify 多为动词；-ly 多为副词")},
         {QStringLiteral("movement"), QStringLiteral("careful"), QStringLiteral("quickly")}},
        {QStringLiteral("第 5 步"), QStringLiteral("拆不开的词，用谐音或联想"),
         QStringLiteral("不是每个单词都能拆：短小的常用词直接记，拆法牵强时换成联想助记。"),
         {QStringLiteral("字母相同不等于同根：sport 和 port 无关"), QStringLiteral("拆完再对照词典释义确认"),
          QStringLiteral("把自己的拆法写进“我的助记”")},
         {QStringLiteral("report"), QStringLiteral("support")}},
    };
    return all;
}

// A second, plainer list of roots with just spellings, a meaning and examples. It is separate from
// entries(): these roots get no id, group or tip, and the quiz, which reads only entries(),
// neither asks about them nor draws wrong options from them. None of their spellings repeats one
// of a root in the main table.
const QList<Root> &commonRoots()
{
    // spellings|meaning|examples
    static const QList<Root> all = [] {
        // One root per line, with "|" between the three fields and single spaces inside the first
        // and the last. Being a raw string, it takes line breaks and spaces literally, so the
        // lines must not be indented: a leading space would become an empty first spelling. The
        // fullwidth "，" inside a meaning is ordinary text and separates nothing.
        constexpr char16_t table[] = uR"(
nation|民族，国家|nation national nationality international nationalism multinational
nutri|营养，滋养|nutrition nutrient nutritious malnutrition nutritional
regul|规则，管理|regular regulate regulation irregular regulator
lev liev lief|举起，减轻|relieve relief elevate elevator lever alleviate
believ belief|相信|believe belief believable unbelievable disbelief
migr|迁移|migrate migration migrant immigrant immigrate emigrate
norm|规范，标准|normal abnormal norm normalize enormous
oper|工作|operate operation operator cooperate cooperation
part|部分|part partial particle partner participate department
sign|记号，标志|sign signal signature significant design assign resign
simil|相似|similar similarity simulate assimilate
soci|同伴，社会|social society sociology associate association
commun|共同|common community communicate communication communism
crea|创造|create creation creative creature creator recreation
cult|耕种，培养|culture cultural agriculture cultivate
util|用|utility utilize utilization
just|正义，公正|just justice justify injustice adjust
mod|方式，尺度|mode model modest modify moderate modern
hum|人|human humane humanity inhuman humanism
ident|相同|identity identical identify identification
lim limin|界限|limit limitation unlimited eliminate preliminary
rat ratio|计算，理性|ratio rational irrational ration rate
test|见证|test testify contest protest attest testimony
fund found|基础，底|fund fundamental foundation founder profound
merc|商业，贸易|commerce commercial merchant merchandise
milit|军事|military militia militant
ori|升起，开始|origin original originate orient
pass|通过|pass passage passenger passport surpass
ple plet|满|complete complement supplement implement deplete plenty
preci prais|价值|precious appreciate depreciate appraise
punct|点，刺|punctual puncture punctuation
sat satis|足够|satisfy satisfaction saturate dissatisfy
tect|覆盖|protect protection detect detective protector
typ|类型|type typical typify prototype stereotype
vot|发誓|vote devote devotion
cert|确定|certain certify certificate ascertain
clar|清楚|clear clarify clarity declare
sum sumpt|拿，用|consume consumption assume assumption resume presume
flu|流|fluid fluent influence influx affluent
spond spons|回应，承诺|respond response responsible correspond sponsor
mens meas|测量|measure dimension immense
sequ secu|跟随|sequence consequence consequent subsequent consecutive sequel
)";
        QList<Root> built;
        // The literal opens and closes with a line break, which would give an empty first and last
        // line; skipping empty parts drops both. Without that, the empty lines would reach the
        // field access below with a single field. The text is read up to the terminating zero that
        // ends the literal.
        for (const QString &line : QString::fromUtf16(table).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const QStringList fields = line.split(QLatin1Char('|'));
            // Every line must contain both bars, because the three fields are indexed without a
            // check. For example, "lev liev lief|举起，减轻|relieve relief elevate elevator lever
            // alleviate" gives three spellings, one meaning kept whole and six examples. These
            // inner splits keep empty parts, so a doubled space would add an empty spelling or an
            // empty example word.
            built.append({fields[0].split(QLatin1Char(' ')), fields[1], fields[2].split(QLatin1Char(' '))});
        }
        return built;
    }();
    return all;
}

} // namespace MorphemeCatalog
