/*
 * Compares three demonstration texts line by line with tables of expected lines, then checks their
 * size in GBK, their trailing blanks and the form of the sample values built into them. The tables
 * list only lines with content; expectLines requires the remaining lines to be empty unless the
 * caller names them as checked elsewhere, as happens for the news segments of the second text.
 * Expected lines are joined from the same demo constants that the last test examines, so a changed
 * constant changes the expectation with it, and only that last test judges its form.
 */
#include "core/demotexts.h"

#include <QRegularExpression>
#include <QStringEncoder>
#include <QStringList>

#include <gtest/gtest.h>

using namespace ork;
using namespace Qt::StringLiterals;

namespace {

// One expected line that isn't empty. Leading blanks are given as a number, while trailing blanks
// belong to the text and are compared exactly.
struct FixedLine {
    int line; // 1 = first line
    int indent;
    QString text;
};

// The lines as the bench's material gives them, by number; every number
// left out is an empty line.
// clang-format off
const FixedLine text1Lines[] = {
        {2, 0, u"你好，这里是ORK7350语音合成芯片的演示。"_s},
        {4, 0, u"--------------------------  行业文本演示 --------------------------"_s},
        {6, 0, u"【公交智能报站】"_s},
        {7, 2, u"已到达目的地，请从门的右侧下车"_s},
        {8, 2, u"驾驶途中，请勿伸出车窗"_s},
        {9, 2, u"下一站北京站，请准备下车"_s},
        {10, 2, u"祝您旅途愉快，期待您再次搭乘。"_s},
        {12, 0, u"【天气预报】"_s},
        {13, 2, u"北京：今夜到明天白天：多云转阵雨：19℃～12℃"_s},
        {15, 0, u"【导航】"_s},
        {16, 2, u"GPS信号异常"_s},
        {17, 2, u"您已经到达目的地"_s},
        {18, 2, u"第二个路口右转"_s},
        {19, 2, u"到达第一个出口"_s},
        {20, 2, u"还剩1.6公里"_s},
        {22, 0, u"【遥控器】"_s},
        {23, 2, u"请重启遥控器"_s},
        {24, 2, u"恢复出厂设置"_s},
        {25, 2, u"遥控器电量低"_s},
        {26, 2, u"请退出智能模式"_s},
        {27, 2, u"当前自主驾驶"_s},
        {29, 0, u"--------------------------  英文字母混读演示 --------------------------"_s},
        {31, 4, u"联通3G，精彩在“沃”。"_s},
        {32, 4, u"一名村民称他在自家的房前看到了UFO。"_s},
        {33, 4, u"这是一个处处充满PK的时代。"_s},
        {34, 4, u"网址："_s + demo::webAddress1 + u"。"_s},
        {36, 0, u"--------------------------  控制标记演示 --------------------------"_s},
        {38, 0, u"【[n*]数字判断】"_s},
        {39, 2, u"[n0]默认自动判断，请拨 "_s + demo::T + u"[d]"_s},
        {40, 2, u"[n1]按号码读，    请拨 "_s + demo::T + u"[d]"_s},
        {41, 2, u"[n2]按数值读，    请拨 "_s + demo::T + u"[d]"_s},
        {43, 0, u"【[p*]停顿控制】"_s},
        {44, 2, u"请从门的右侧下车，请从[p300]门的右侧[p300]下车 "_s},
        {46, 0, u"【[d*]恢复默认】"_s},
        {47, 2, u"[s0][t10]这是演示.[d] 恢复默认后：这是演示"_s},
        {48, 2, u"[n2]来电："_s + demo::T + u" [d] 恢复默认后： 来电："_s + demo::T + u"。"_s},
        {50, 0, u"【[x*]提示音处理】"_s},
        {51, 2, u"[x1]sound401, 这是提示音.    [x0]sounda, 这不是提示音.[d]"_s},
        {53, 0, u"【[v*]音量[p100]调节】"_s},
        {54, 2, u"[v1] 这是音量最小的效果。[d]"_s},
        {55, 2, u"[v5] 这是默认音量的效果。[d]"_s},
        {56, 2, u"[v10]这是音量最大的效果。[d]"_s},
        {58, 0, u"【[s*]语速调节】"_s},
        {59, 2, u"[s0] 这是语速最慢的效果；[d]"_s},
        {60, 2, u"[s5] 这是正常语速的效果。[d]"_s},
        {61, 2, u"[s10]这是语速最快的效果；[d]"_s},
        {63, 0, u"【[t*]:语调调节】"_s},
        {64, 2, u"[t0] 这是语调[=diao4]最低的效果；[d]"_s},
        {65, 2, u"[t5] 这是默认语调的效果。[d]"_s},
        {66, 2, u"[t10]这是语调[=diao4]最高的效果；[d]"_s},
        {68, 0, u"【[m?]发音人演示】"_s},
        {69, 2, u"[m3]我是Lenavi；   [m3]"_s},
        {70, 2, u"[m51]我是Orrick；[m3]"_s},
        {71, 2, u"[m52]我是Tobas；[m3]"_s},
        {72, 2, u"[m53]我是Mirela；[m3]"_s},
        {74, 0, u"【其它控制标记】"_s},
        {75, 2, u"[i*]:强制读拼音。 欢迎"_s + demo::N + u"。[i0]欢迎"_s + demo::N1 + u"。[i1]欢迎"_s + demo::N2 + u"。[d]"_s},
        {76, 2, u"[r*]:姓氏强制。   "_s + demo::A + u"。"_s + demo::B + u"。[r1]"_s + demo::A + u"。[r1]"_s + demo::B + u"。[d]"_s},
        {77, 2, u"[y*]:中文1的读法。010-"_s + demo::T + u"。[y1]010-"_s + demo::T + u"[d]。"_s},
        {78, 2, u"[z*]:韵律强制。   偶记前天在庭树下看见的一件事。[z1]偶记前天#在庭树下#看见的一件事[d]"_s},
        {79, 2, u"[=*]:强制拼音。   银行行长。银行行[=xing2]长[=chang2]。"_s},
        {80, 2, u"[b*]:读标点开关。 欢迎光临，请进！。[b1]欢迎光临，请进！[d]"_s},
};

const FixedLine text2Lines[] = {
        {1, 0, u"欢迎观看语音合成系统的演示！"_s},
        {3, 0, u"【多音字演示】"_s},
        {5, 4, u"当前工作的重中之重，是要在重重困难中，保证重庆市的重点工程的顺利进行！"_s},
        {6, 4, u"银行行长穿过人行道向骑着自行车的银行职员行走过去。"_s},
        {7, 4, u"他好像不着急，一边看着电视，一边打着电话：“高，这一着真高，我们马上就着手准备。"_s},
        {8, 4, u"本店清仓折本出售，优惠多多。双休日穿着类商品5-8折，会员可以再享受95折优惠。"_s},
        {10, 0, u"【智能数字符号处理】"_s},
        {12, 4, u"今天的最低气温为：-18℃，这座大桥长1.5km。"_s},
        {13, 4, u"我们的咨询电话是:010-"_s + demo::T + u"，传真是:010-"_s + demo::F + u" 。"_s},
        {14, 4, u"新规定生效时间：2011-11-01，22:01:03；"_s},
        {15, 4, u"长沙方向开来的K186次列车将会在7:56到达北京西客站。"_s},
        {16, 4, u"火车的速度是622km/h。 公交车的行驶速度是5m/s 。"_s},
        {17, 4, u"分别下降了37.5%和67.7%。"_s},
        {18, 4, u"按“#”字键返回，或按“*”字键返回。返回上级菜单请按*号键。"_s},
        {19, 4, demo::webHost + u"。UTF-16。-0.02。-0.17%。-12.6℃。"_s},
        {20, 4, u"65%-70%。12-23-2008。手机："_s + demo::M3 + u"。"_s},
        {22, 0, u"【姓氏识别】"_s},
        {24, 4, u"我单位的"_s + demo::C + u"和"_s + demo::D + u"都是解放后出生的员工。"_s},
        {25, 4, u"他是一位姓朴的朴素的韩国艺人。"_s},
        {27, 0, u"【自动变声调识别】"_s},
        {29, 4, u"进入二十一世纪。五一节。同一账户或同一控制人控制的多个账户。"_s},
        {30, 4, u"买一个送一个。一帆一桨一渔舟。"_s},
        {31, 4, u"不折不扣。不卑不亢。不三不四。"_s},
        {32, 4, u"展览馆里有好几百种纸雨伞。请你给我打桶洗脚水。"_s},
        {34, 0, u"【提示音识别】"_s},
        {36, 4, u"msgd，  您有来电，来电号码："_s + demo::M11 + u"。"_s},
        {37, 4, u"soundb  soundi  soundk  soundm  soundt  soundu。"_s},
        {39, 0, u"【音量调节】"_s},
        {41, 4, u"[v1]这是音量最小的效果。[d]"_s},
        {42, 4, u"[v3]这是音量较小的效果。[d]"_s},
        {43, 4, u"[v5]这是默认音量的效果。[d]"_s},
        {44, 4, u"[v8]这是音量较大的效果。[d]"_s},
        {45, 4, u"[v10]这是音量最大的效果。[d]"_s},
        {47, 0, u"【语速调节】"_s},
        {49, 4, u"[s0]这是语速最慢的效果；[d]"_s},
        {50, 4, u"[s2]这是语速较慢的效果；[d]"_s},
        {51, 4, u"[s5]这是正常语速的效果；[d]"_s},
        {52, 4, u"[s8]这是语速较快的效果；[d]"_s},
        {53, 4, u"[s10]这是语速最快的效果；[d]"_s},
        {55, 0, u"【语调调节】"_s},
        {57, 4, u"[t0]这是语调设置最低的效果；[d]"_s},
        {58, 4, u"[t2]这是语调设置较低的效果；[d]"_s},
        {59, 4, u"[t5]这是默认语调的效果；[d]"_s},
        {60, 4, u"[t8]这是语调设置较高的效果；[d]"_s},
        {61, 4, u"[t10]这是语调设置最高的效果；[d]"_s},
        {63, 0, u"【发音风格演示】"_s},
        {65, 4, u"[f0]这是发音风格为一字一顿的效果；[d]"_s},
        {66, 4, u"[f1]这是发音风格正常，平铺直叙的效果；[d]"_s},
        {68, 0, u"【发音人演示】"_s},
        {70, 4, u"[m3]我是Lenavi；[m3][d]"_s},
        {71, 4, u"[m51]我是Orrick；[m3][d]"_s},
        {72, 4, u"[m52]我是Tobas；[m3][d]"_s},
        {73, 4, u"[m53]我是Mirela；[m3][d]"_s},
        {74, 4, u"[m54]我是Quaddo；[m3][d]"_s},
        {75, 4, u"[m55]我是Pelinu；[m3][d]"_s},
        {77, 0, u"【其它控制标记演示】"_s},
        {79, 4, u"[i*]强制读拼音。"_s},
        {80, 4, u"欢迎"_s + demo::N + u"。[i0]欢迎"_s + demo::N1 + u"。[i1]欢迎"_s + demo::N2 + u"。[d]"_s},
        {82, 4, u"[n*]读数字处理。"_s},
        {83, 4, demo::T + u"。[n2]"_s + demo::T + u"[d]。有123公斤。[n1]有123公斤。[d]"_s},
        {85, 4, u"[p*]停顿控制。"_s},
        {86, 4, u"例如：msgd您有来电。msgd[p500]您有来电。msgd，您有来电。"_s},
        {88, 4, u"[r*]姓氏强制。"_s},
        {89, 4, u"例如："_s + demo::A + u"。"_s + demo::B + u"。[r1]"_s + demo::A + u"。[r1]"_s + demo::B + u"。[d]"_s},
        {91, 4, u"[x*]提示音处理。"_s},
        {92, 4, u"例如：[x0]sounda msga。[x1]sounda msga。[d]"_s},
        {94, 4, u"[y*]号码1的读法。"_s},
        {95, 4, u"例如：010-"_s + demo::T + u"。[y1]010-"_s + demo::T + u"[d]。"_s},
        {97, 4, u"[z*]韵律强制。"_s},
        {98, 4, u"偶记前天在庭树下看见的一件事。[z1]偶记前天#在庭树下#看见的一件事。[d]"_s},
        {100, 4, u"[=*]强制拼音。"_s},
        {101, 4, u"银行行长。银行行[=xing2]长[=chang2]。"_s},
        {103, 4, u"[b*]读标点开关。"_s},
        {104, 4, u"例如：欢迎光临，请进！。[b1]欢迎光临，请进！[d] "_s},
        {106, 4, u"[d] 恢复默认。"_s},
        {107, 4, u"[y1][n2][b1]来电：010-"_s + demo::T + u"。[d]。来电：010-"_s + demo::T + u"。"_s},
        {109, 0, u"【英文字母混读】"_s},
        {111, 4, u"联通3G，精彩在“沃”。"_s},
        {112, 4, u"一名村民称他在自家的房前看到了UFO。"_s},
        {113, 4, u"这是一个处处充满PK的时代。"_s},
        {114, 4, u"网址："_s + demo::webAddress2 + u"。"_s},
        {116, 0, u"【行业应用】"_s},
        {118, 4, u"前方600米接近目的地：上地城铁站。"_s},
        {119, 4, u"行驶2.5公里右前方行驶到上地信息路。 "_s},
        {120, 4, u"欢迎乘坐申新巴士四十九路无人售票车。"_s},
        {121, 4, u"您的消费总额是：475.25元。收您500元，找零24.75元。"_s},
        {122, 4, u"您有新来电，电话来自："_s + demo::E + u"。 "_s},
        {123, 4, u"您有新消息，新消息来自："_s + demo::M11 + u"。"_s},
        {124, 4, u"刷卡成功，时间：8:25。 "_s},
        {125, 4, u"请0029号到13号窗口办理卡储蓄业务。"_s},
        {126, 4, u"请0301号就诊者到二楼东侧11号诊室就诊。 "_s},
        {127, 4, u"变压器箱门非法打开。"_s},
        {128, 4, u"冰雹天气预警：未来几天将会出现冰雹天气，请大家提前做好劳作计划。"_s},
        {134, 0, u"【短信等乱序接收后的正常播报】 -- 此功能为特殊应用"_s},
};

// The number of blanks at the line ends varies from one to seven and is part of the expected
// value, so trimming or evening them out breaks the comparison.
const FixedLine promptListLines[] = {
        {2, 0, u"【普通提示音类型】"_s},
        {3, 0, u"sound101  sound102  sound103  sound104  sound105  "_s},
        {4, 0, u"sound106  sound107  sound108  sound109  sound110  "_s},
        {5, 0, u"sound111  sound112  sound113  sound114  sound115    "_s},
        {6, 0, u"sound116  sound117  sound118  sound119  sound120  "_s},
        {7, 0, u"sound121  sound122  sound123  sound124  "_s},
        {9, 0, u"【铃声类型】"_s},
        {10, 0, u"sound201  sound202  sound203  sound204  sound205  "_s},
        {11, 0, u"sound206  sound207  sound208  sound209 "_s},
        {13, 0, u"【警报类型】"_s},
        {14, 0, u"sound301  sound302  sound303  sound304  sound305   "_s},
        {15, 0, u"sound306  sound307  sound308  sound309  sound310  "_s},
        {16, 0, u"sound311  sound312  sound313  sound314  sound315    "_s},
        {17, 0, u"sound316  sound317  sound318   "_s},
        {19, 0, u"【刷卡成功类型】"_s},
        {20, 0, u"sound401  sound402  sound403  sound404  sound405    "_s},
        {21, 0, u"sound406  sound407  sound408  "_s},
        {24, 0, u"【兼容名称提示音】"_s},
        {25, 0, u"sounda    soundb    soundc    soundd    sounde  "_s},
        {26, 0, u"soundf    soundg    soundh    soundi    soundj  "_s},
        {27, 0, u"soundk    soundl    soundm    soundn    soundo   "_s},
        {28, 0, u"soundp    soundq    soundr    soundt    soundu    "_s},
        {29, 0, u"soundv    soundw    soundx    soundy       "_s},
};
// clang-format on

QStringList linesOf(const QString& text)
{
    // Empty parts are kept, so index + 1 is the line number. A text that ends with CR LF yields
    // one more, empty, element: "a\r\n" gives two.
    return text.split(u"\r\n"_s);
}

// Size of the text in bytes once encoded as GBK, where an ASCII character, CR and LF included,
// takes one byte and a Chinese character two. The line breaks are counted as they stand in the
// text.
qsizetype gbkSize(const QString& text)
{
    QStringEncoder gbk("GBK");
    // The type is spelled out on purpose: encode returns a lazy object that converts only when it
    // is turned into a byte array. With auto, hasError below would be asked before a single
    // character had been converted.
    const QByteArray bytes = gbk.encode(text);
    // EXPECT and not ASSERT, because ASSERT returns without a value and so compiles only in
    // functions returning void.
    EXPECT_FALSE(gbk.hasError()) << "a character GBK can't encode";
    return bytes.size();
}

// Checks a whole text in three passes: the listed lines, the lines that must be empty, and stray
// line breaks. The table is taken by reference to an array so that its length is deduced and the
// range loop works. Numbers in otherLines are only excused from the empty check; their content is
// up to the caller.
template <std::size_t count>
void expectLines(const QString& text, int lineCount, const FixedLine (&table)[count],
                 const QList<int>& otherLines = {})
{
    const QStringList lines = linesOf(text);
    // Must come before the lookups below, which index the list by line number. On failure it
    // leaves only this function; the calling test carries on.
    ASSERT_EQ(lines.size(), lineCount);
    // One slot more than there are lines, so that line numbers starting at 1 can be used as they
    // are; slot 0 stays unused.
    QList<bool> given(lineCount + 1, false);
    for (const FixedLine& fixed : table) {
        EXPECT_EQ(lines[fixed.line - 1], QString(fixed.indent, u' ') + fixed.text)
            << "line " << fixed.line;
        given[fixed.line] = true;
    }
    for (int line : otherLines)
        given[line] = true;
    // A line in neither the table nor otherLines must be truly empty; one holding just blanks
    // fails as well. This is how text added on an unlisted line gets noticed.
    for (int line = 1; line <= lineCount; ++line) {
        if (!given[line]) {
            EXPECT_EQ(lines[line - 1], QString()) << "line " << line << " should be empty";
        }
    }
    // No stray line breaks of another kind inside a line.
    for (const QString& line : lines)
        EXPECT_FALSE(line.contains(u'\r') || line.contains(u'\n'));
}

// Numbers of the lines that hold the twelve news segments: 136 for k = 1, then every second line
// up to 158 for k = 12. The odd lines between them are not returned, so expectLines still requires
// those to be empty.
QList<int> newsSegmentLines()
{
    QList<int> lines;
    for (int k = 1; k <= 12; ++k)
        lines << 134 + 2 * k;
    return lines;
}

} // namespace

TEST(DemoTexts, Text1HasItsLinesAndBeginsAndEndsWithCrLf)
{
    // The last listed line is 80; the CR LF that closes it leaves an empty 81st element.
    expectLines(demonstrationText1(), 81, text1Lines);
    EXPECT_TRUE(demonstrationText1().startsWith(u"\r\n你好"_s));
    EXPECT_TRUE(demonstrationText1().endsWith(u"[d]\r\n"_s));
    // Together with the check above this allows exactly one line break at the end.
    EXPECT_FALSE(demonstrationText1().endsWith(u"\r\n\r\n"_s));
}

TEST(DemoTexts, Text2HasItsLinesAndEndsWithTheLastSegment)
{
    // 134 + 2 * 12 = 158. Unlike the other two texts this one has no closing line break, so no
    // empty element follows the last segment.
    expectLines(demonstrationText2(), 158, text2Lines, newsSegmentLines());
    EXPECT_TRUE(demonstrationText2().startsWith(u"欢迎观看语音合成系统的演示！\r\n"_s));
    EXPECT_TRUE(linesOf(demonstrationText2()).last().startsWith(u"(12/12)："_s));
    EXPECT_FALSE(demonstrationText2().endsWith(u"\r\n"_s));
    // Lines 129 to 133 are the five empty lines before the news heading.
    const QStringList lines = linesOf(demonstrationText2());
    EXPECT_EQ(lines.mid(128, 5), QStringList(5, QString()));
}

TEST(DemoTexts, NewsSegmentsAreCutBySizeInGbk)
{
    const QStringList lines = linesOf(demonstrationText2());
    for (int k = 1; k <= 12; ++k) {
        const QString& segment = lines[134 + 2 * k - 1];
        // Adds the segment number to each failure message from this round of the loop.
        SCOPED_TRACE(k);
        // The number is padded to two digits, as in (03/12), which keeps the prefix the same size
        // in all segments: seven ASCII bytes and a two-byte colon, 9 in GBK.
        EXPECT_TRUE(segment.startsWith(u"(%1/12)："_s.arg(k, 2, 10, QChar(u'0'))));
        // Less the 9 bytes of prefix, this leaves 122 bytes of news text in segments 1 to 11 and
        // 116 in the last.
        EXPECT_EQ(gbkSize(segment), k < 12 ? 131 : 125);
        EXPECT_EQ(lines[134 + 2 * k - 2], QString());
    }
}

TEST(DemoTexts, PromptSoundListHasItsLinesAndGroups)
{
    expectLines(promptSoundList(), 30, promptListLines);
    EXPECT_TRUE(promptSoundList().startsWith(u"\r\n【普通提示音类型】"_s));
    EXPECT_TRUE(promptSoundList().endsWith(u"soundy       \r\n"_s));

    const QStringList lines = linesOf(promptSoundList());
    // Collects the names on lines first to last, both included and counted from 1. Skipping empty
    // parts is needed because names are set apart by runs of blanks and the lines end in blanks,
    // which would otherwise count as names.
    auto names = [&](int first, int last) {
        QStringList found;
        for (int line = first; line <= last; ++line)
            found += lines[line - 1].split(u' ', Qt::SkipEmptyParts);
        return found;
    };
    // Four lines of five names and one of four.
    EXPECT_EQ(names(3, 7).size(), 24);
    EXPECT_EQ(names(10, 11).size(), 9);
    EXPECT_EQ(names(14, 17).size(), 18);
    EXPECT_EQ(names(20, 21).size(), 8);
    const QStringList compatibility = names(25, 29);
    // The letters a to y are 25, and s is left out. ASSERT also guards first and last below, which
    // must not be called on an empty list.
    ASSERT_EQ(compatibility.size(), 24);
    EXPECT_FALSE(compatibility.contains(u"sounds"_s));
    // With no sounds entry, soundt has to come directly after soundr.
    EXPECT_EQ(compatibility.indexOf(u"soundt"_s), compatibility.indexOf(u"soundr"_s) + 1);
    EXPECT_EQ(compatibility.first(), u"sounda"_s);
    EXPECT_EQ(compatibility.last(), u"soundy"_s);
}

TEST(DemoTexts, TrailingBlanksAreKept)
{
    const QStringList prompts = linesOf(promptSoundList());
    EXPECT_TRUE(prompts[4].endsWith(u"sound115    "_s));
    EXPECT_TRUE(prompts[19].endsWith(u"sound405    "_s));
    EXPECT_TRUE(prompts[10].endsWith(u"sound209 "_s));
    // With the check above: one blank at the end, not two.
    EXPECT_FALSE(prompts[10].endsWith(u"  "_s));
    EXPECT_TRUE(linesOf(demonstrationText1())[43].endsWith(u"下车 "_s));
    EXPECT_TRUE(linesOf(demonstrationText2())[103].endsWith(u"[d] "_s));
}

TEST(DemoTexts, SerialBudgetTakesText1AndThePromptListWholeButNotText2)
{
    // Line breaks go out as CR LF, one byte each.
    EXPECT_LE(gbkSize(demonstrationText1()), 4091);
    EXPECT_LE(gbkSize(promptSoundList()), 4091);
    // The second text has to stay above the limit. Its news segments alone come to 11 * 131 + 125
    // = 1566 bytes.
    EXPECT_GT(gbkSize(demonstrationText2()), 4091);
    // Taking the addresses avoids copying the texts and compiles only while the three functions
    // return references.
    for (const QString* text : {&demonstrationText1(), &demonstrationText2(), &promptSoundList()})
        EXPECT_GT(gbkSize(*text), 512);
}

// The tables can't catch a badly formed sample value, since they are joined from the same
// constants. Whoever replaces one must keep to the forms required here.
TEST(DemoTexts, SampleValuesFitWhatTheyStandFor)
{
    using namespace demo;
    // Both anchors matter: match searches anywhere in the string, so without them a longer number
    // would pass too.
    const QRegularExpression digits8(u"^\\d{8}$"_s);
    EXPECT_TRUE(digits8.match(T).hasMatch());
    EXPECT_TRUE(digits8.match(F).hasMatch());
    EXPECT_NE(T, F);
    EXPECT_TRUE(QRegularExpression(u"^1\\d{10}$"_s).match(M11).hasMatch());
    EXPECT_TRUE(QRegularExpression(u"^\\d{3}-\\d{4}-\\d{3}$"_s).match(M3).hasMatch());
    EXPECT_EQ(N.size(), 3);
    // N1 is N's first character in pinyin with its tone digit; N2 all of N so.
    const QRegularExpression syllable(u"^[a-z]+[1-5]"_s);
    // The pattern has no end anchor because the remaining characters follow the syllable. captured
    // gives the matched part, or an empty string if nothing matched.
    const QString firstSyllable = syllable.match(N1).captured();
    // Stops here because every string starts with an empty one, so the startsWith check on N2
    // would otherwise pass without testing anything.
    ASSERT_FALSE(firstSyllable.isEmpty());
    EXPECT_EQ(N1, firstSyllable + N.mid(1));
    EXPECT_TRUE(QRegularExpression(u"^([a-z]+[1-5]){3}$"_s).match(N2).hasMatch());
    EXPECT_TRUE(N2.startsWith(firstSyllable));
    // The characters 那, 单 and 解 each have a separate reading as a surname; 单, for instance, is
    // then shan4 and 解 is xie4. A value starting with another character could leave the surname
    // lines with nothing to show.
    EXPECT_TRUE(A.size() == 2 && A.startsWith(u'那'));
    EXPECT_TRUE(B.size() == 3 && B.startsWith(u'那'));
    EXPECT_TRUE(C.size() == 3 && C.startsWith(u'单'));
    EXPECT_TRUE(D.size() == 3 && D.startsWith(u'解'));
    EXPECT_TRUE(E.size() == 3 && E.startsWith(u'解'));
    // Only names under the example domains, which are reserved for documentation, are accepted,
    // and the leading dot in the pattern demands a further label before them. The address is
    // converted for the message because a QString can't be written to a standard stream directly.
    for (const QString& address : {webAddress1, webAddress2, webHost})
        EXPECT_TRUE(QRegularExpression(u"\\.example\\.(com|net|org)$"_s).match(address).hasMatch())
            << address.toStdString();
}
