/*
 * Builds three long texts: two demonstrations for a speech synthesis chip and a list of prompt
 * sound names. Each function keeps a static table with one string per line, checks its length at
 * compile time and has joinedLines put CR LF between the entries. Table and joined text are made
 * on the function's first call; later calls hand out a reference to the same string. The sample
 * numbers, names and web addresses are spliced in from the constants in namespace demo, so a value
 * changed there changes wherever the tables use it.
 */
#include "core/demotexts.h"

#include <QStringList>

#include <iterator>

using namespace Qt::StringLiterals;

namespace ork {

namespace {

// Taking the array by reference lets the compiler work out lineCount, so no caller passes a length
// that could fall out of step with its table; a bare pointer would not compile here.
template <std::size_t lineCount> QString joinedLines(const QString (&lines)[lineCount])
{
    // join puts a break only between entries, so n entries give n - 1 breaks. An empty entry still
    // counts: "a", {} and "b" give "a\r\n\r\nb", and an empty entry at the end of a table makes
    // the text end in CR LF.
    return QStringList(std::begin(lines), std::end(lines)).join(u"\r\n"_s);
}

} // namespace

// One entry per line; {} is an empty line. Blanks inside the quotes, at the
// start and at the end of a line, belong to the text.
// clang-format off

const QString& demonstrationText1() {
    using namespace demo;
    static const QString lines[] = {
        {},
        u"你好，这里是ORK7350语音合成芯片的演示。"_s,
        {},
        u"--------------------------  行业文本演示 --------------------------"_s, // line 4
        {},
        u"【公交智能报站】"_s, // line 6
        u"  已到达目的地，请从门的右侧下车"_s,
        u"  驾驶途中，请勿伸出车窗"_s,
        u"  下一站北京站，请准备下车"_s,
        u"  祝您旅途愉快，期待您再次搭乘。"_s,
        {},
        u"【天气预报】"_s, // line 12
        u"  北京：今夜到明天白天：多云转阵雨：19℃～12℃"_s,
        {},
        u"【导航】"_s, // line 15
        u"  GPS信号异常"_s,
        u"  您已经到达目的地"_s,
        u"  第二个路口右转"_s,
        u"  到达第一个出口"_s,
        u"  还剩1.6公里"_s,
        {},
        u"【遥控器】"_s, // line 22
        u"  请重启遥控器"_s,
        u"  恢复出厂设置"_s,
        u"  遥控器电量低"_s,
        u"  请退出智能模式"_s,
        u"  当前自主驾驶"_s,
        {},
        u"--------------------------  英文字母混读演示 --------------------------"_s, // line 29
        {},
        u"    联通3G，精彩在“沃”。"_s,
        u"    一名村民称他在自家的房前看到了UFO。"_s,
        u"    这是一个处处充满PK的时代。"_s,
        u"    网址："_s + webAddress1 + u"。"_s,
        {},
        u"--------------------------  控制标记演示 --------------------------"_s, // line 36
        {},
        u"【[n*]数字判断】"_s, // line 38
        u"  [n0]默认自动判断，请拨 "_s + T + u"[d]"_s,
        u"  [n1]按号码读，    请拨 "_s + T + u"[d]"_s,
        u"  [n2]按数值读，    请拨 "_s + T + u"[d]"_s,
        {},
        u"【[p*]停顿控制】"_s, // line 43
        u"  请从门的右侧下车，请从[p300]门的右侧[p300]下车 "_s,
        {},
        u"【[d*]恢复默认】"_s, // line 46
        u"  [s0][t10]这是演示.[d] 恢复默认后：这是演示"_s,
        u"  [n2]来电："_s + T + u" [d] 恢复默认后： 来电："_s + T + u"。"_s,
        {},
        u"【[x*]提示音处理】"_s, // line 50
        u"  [x1]sound401, 这是提示音.    [x0]sounda, 这不是提示音.[d]"_s,
        {},
        u"【[v*]音量[p100]调节】"_s, // line 53
        u"  [v1] 这是音量最小的效果。[d]"_s,
        u"  [v5] 这是默认音量的效果。[d]"_s,
        u"  [v10]这是音量最大的效果。[d]"_s,
        {},
        u"【[s*]语速调节】"_s, // line 58
        u"  [s0] 这是语速最慢的效果；[d]"_s,
        u"  [s5] 这是正常语速的效果。[d]"_s,
        u"  [s10]这是语速最快的效果；[d]"_s,
        {},
        u"【[t*]:语调调节】"_s, // line 63
        u"  [t0] 这是语调[=diao4]最低的效果；[d]"_s,
        u"  [t5] 这是默认语调的效果。[d]"_s,
        u"  [t10]这是语调[=diao4]最高的效果；[d]"_s,
        {},
        u"【[m?]发音人演示】"_s, // line 68
        u"  [m3]我是Lenavi；   [m3]"_s,
        u"  [m51]我是Orrick；[m3]"_s,
        u"  [m52]我是Tobas；[m3]"_s,
        u"  [m53]我是Mirela；[m3]"_s,
        {},
        u"【其它控制标记】"_s, // line 74
        u"  [i*]:强制读拼音。 欢迎"_s + N + u"。[i0]欢迎"_s + N1 + u"。[i1]欢迎"_s + N2 + u"。[d]"_s,
        u"  [r*]:姓氏强制。   "_s + A + u"。"_s + B + u"。[r1]"_s + A + u"。[r1]"_s + B + u"。[d]"_s,
        u"  [y*]:中文1的读法。010-"_s + T + u"。[y1]010-"_s + T + u"[d]。"_s,
        u"  [z*]:韵律强制。   偶记前天在庭树下看见的一件事。[z1]偶记前天#在庭树下#看见的一件事[d]"_s,
        u"  [=*]:强制拼音。   银行行长。银行行[=xing2]长[=chang2]。"_s,
        u"  [b*]:读标点开关。 欢迎光临，请进！。[b1]欢迎光临，请进！[d]"_s,
        {},
    };
    // A comma forgotten between two literals still compiles, because the compiler joins
    // neighbouring literals into one entry. The count stops the build then, as it does when a line
    // is added or dropped without changing the number here. Lines swapped or reworded pass
    // unnoticed.
    static_assert(std::size(lines) == 81);
    // Has to come after lines, which it reads. Both initialisers run once, on the first call, and
    // a second thread arriving meanwhile waits for them. The demo constants are set up at program
    // start, so a call made from main onward finds them ready.
    static const QString text = joinedLines(lines);
    // The string lives until static objects are destroyed at exit, so a caller may keep the
    // reference.
    return text;
}

const QString& demonstrationText2() {
    using namespace demo;
    // This table starts and ends with a filled entry, so the text has no break before its first
    // line or after its last: 158 entries, 157 breaks. The numbered pieces at the end are one
    // message cut without regard to sentences; piece 01 even stops inside a word that piece 02
    // completes. When editing, keep the (nn/12) marks and the order of the pieces, and reword
    // across a cut on both sides of it.
    static const QString lines[] = {
        u"欢迎观看语音合成系统的演示！"_s,
        {},
        u"【多音字演示】"_s, // line 3
        {},
        u"    当前工作的重中之重，是要在重重困难中，保证重庆市的重点工程的顺利进行！"_s,
        u"    银行行长穿过人行道向骑着自行车的银行职员行走过去。"_s,
        u"    他好像不着急，一边看着电视，一边打着电话：“高，这一着真高，我们马上就着手准备。"_s,
        u"    本店清仓折本出售，优惠多多。双休日穿着类商品5-8折，会员可以再享受95折优惠。"_s,
        {},
        u"【智能数字符号处理】"_s, // line 10
        {},
        u"    今天的最低气温为：-18℃，这座大桥长1.5km。"_s,
        u"    我们的咨询电话是:010-"_s + T + u"，传真是:010-"_s + F + u" 。"_s,
        u"    新规定生效时间：2011-11-01，22:01:03；"_s,
        u"    长沙方向开来的K186次列车将会在7:56到达北京西客站。"_s,
        u"    火车的速度是622km/h。 公交车的行驶速度是5m/s 。"_s,
        u"    分别下降了37.5%和67.7%。"_s,
        u"    按“#”字键返回，或按“*”字键返回。返回上级菜单请按*号键。"_s,
        u"    "_s + webHost + u"。UTF-16。-0.02。-0.17%。-12.6℃。"_s,
        u"    65%-70%。12-23-2008。手机："_s + M3 + u"。"_s,
        {},
        u"【姓氏识别】"_s, // line 22
        {},
        u"    我单位的"_s + C + u"和"_s + D + u"都是解放后出生的员工。"_s,
        u"    他是一位姓朴的朴素的韩国艺人。"_s,
        {},
        u"【自动变声调识别】"_s, // line 27
        {},
        u"    进入二十一世纪。五一节。同一账户或同一控制人控制的多个账户。"_s,
        u"    买一个送一个。一帆一桨一渔舟。"_s,
        u"    不折不扣。不卑不亢。不三不四。"_s,
        u"    展览馆里有好几百种纸雨伞。请你给我打桶洗脚水。"_s,
        {},
        u"【提示音识别】"_s, // line 34
        {},
        u"    msgd，  您有来电，来电号码："_s + M11 + u"。"_s,
        u"    soundb  soundi  soundk  soundm  soundt  soundu。"_s,
        {},
        u"【音量调节】"_s, // line 39
        {},
        u"    [v1]这是音量最小的效果。[d]"_s,
        u"    [v3]这是音量较小的效果。[d]"_s,
        u"    [v5]这是默认音量的效果。[d]"_s,
        u"    [v8]这是音量较大的效果。[d]"_s,
        u"    [v10]这是音量最大的效果。[d]"_s,
        {},
        u"【语速调节】"_s, // line 47
        {},
        u"    [s0]这是语速最慢的效果；[d]"_s,
        u"    [s2]这是语速较慢的效果；[d]"_s,
        u"    [s5]这是正常语速的效果；[d]"_s,
        u"    [s8]这是语速较快的效果；[d]"_s,
        u"    [s10]这是语速最快的效果；[d]"_s,
        {},
        u"【语调调节】"_s, // line 55
        {},
        u"    [t0]这是语调设置最低的效果；[d]"_s,
        u"    [t2]这是语调设置较低的效果；[d]"_s,
        u"    [t5]这是默认语调的效果；[d]"_s,
        u"    [t8]这是语调设置较高的效果；[d]"_s,
        u"    [t10]这是语调设置最高的效果；[d]"_s,
        {},
        u"【发音风格演示】"_s, // line 63
        {},
        u"    [f0]这是发音风格为一字一顿的效果；[d]"_s,
        u"    [f1]这是发音风格正常，平铺直叙的效果；[d]"_s,
        {},
        u"【发音人演示】"_s, // line 68
        {},
        u"    [m3]我是Lenavi；[m3][d]"_s,
        u"    [m51]我是Orrick；[m3][d]"_s,
        u"    [m52]我是Tobas；[m3][d]"_s,
        u"    [m53]我是Mirela；[m3][d]"_s,
        u"    [m54]我是Quaddo；[m3][d]"_s,
        u"    [m55]我是Pelinu；[m3][d]"_s,
        {},
        u"【其它控制标记演示】"_s, // line 77
        {},
        u"    [i*]强制读拼音。"_s,
        u"    欢迎"_s + N + u"。[i0]欢迎"_s + N1 + u"。[i1]欢迎"_s + N2 + u"。[d]"_s,
        {},
        u"    [n*]读数字处理。"_s,
        u"    "_s + T + u"。[n2]"_s + T + u"[d]。有123公斤。[n1]有123公斤。[d]"_s,
        {},
        u"    [p*]停顿控制。"_s,
        u"    例如：msgd您有来电。msgd[p500]您有来电。msgd，您有来电。"_s,
        {},
        u"    [r*]姓氏强制。"_s,
        u"    例如："_s + A + u"。"_s + B + u"。[r1]"_s + A + u"。[r1]"_s + B + u"。[d]"_s,
        {},
        u"    [x*]提示音处理。"_s,
        u"    例如：[x0]sounda msga。[x1]sounda msga。[d]"_s,
        {},
        u"    [y*]号码1的读法。"_s,
        u"    例如：010-"_s + T + u"。[y1]010-"_s + T + u"[d]。"_s,
        {},
        u"    [z*]韵律强制。"_s,
        u"    偶记前天在庭树下看见的一件事。[z1]偶记前天#在庭树下#看见的一件事。[d]"_s,
        {},
        u"    [=*]强制拼音。"_s,
        u"    银行行长。银行行[=xing2]长[=chang2]。"_s,
        {},
        u"    [b*]读标点开关。"_s,
        u"    例如：欢迎光临，请进！。[b1]欢迎光临，请进！[d] "_s,
        {},
        u"    [d] 恢复默认。"_s,
        u"    [y1][n2][b1]来电：010-"_s + T + u"。[d]。来电：010-"_s + T + u"。"_s,
        {},
        u"【英文字母混读】"_s, // line 109
        {},
        u"    联通3G，精彩在“沃”。"_s,
        u"    一名村民称他在自家的房前看到了UFO。"_s,
        u"    这是一个处处充满PK的时代。"_s,
        u"    网址："_s + webAddress2 + u"。"_s,
        {},
        u"【行业应用】"_s, // line 116
        {},
        u"    前方600米接近目的地：上地城铁站。"_s,
        u"    行驶2.5公里右前方行驶到上地信息路。 "_s,
        u"    欢迎乘坐申新巴士四十九路无人售票车。"_s,
        u"    您的消费总额是：475.25元。收您500元，找零24.75元。"_s,
        u"    您有新来电，电话来自："_s + E + u"。 "_s,
        u"    您有新消息，新消息来自："_s + M11 + u"。"_s,
        u"    刷卡成功，时间：8:25。 "_s,
        u"    请0029号到13号窗口办理卡储蓄业务。"_s,
        u"    请0301号就诊者到二楼东侧11号诊室就诊。 "_s,
        u"    变压器箱门非法打开。"_s,
        u"    冰雹天气预警：未来几天将会出现冰雹天气，请大家提前做好劳作计划。"_s,
        {},
        {},
        {},
        {},
        {},
        u"【短信等乱序接收后的正常播报】 -- 此功能为特殊应用"_s, // line 134
        {},
        u"(01/12)：全国防汛抗旱工作会议日前在北京隆重召开。会议总结了去年防汛抗旱工作，分析了今年面临的形势，部署了下一阶段的重点任务。会议指"_s, // line 136
        {},
        u"(02/12)：出，去年我国部分流域发生较大洪水，一些地区遭遇严重干旱，各地各部门坚持人民至上、生命至上，提前落实各项防御措施，科学精细调"_s, // line 138
        {},
        u"(03/12)：度水利工程，及时转移受威胁群众，最大程度减少了人员伤亡和财产损失。会议认为，当前全球气候变化加剧，极端天气事件多发频发，今"_s, // line 140
        {},
        u"(04/12)：年汛期旱涝并重的可能性较大，防汛抗旱形势依然复杂严峻，决不能有丝毫松懈和侥幸心理。会议要求，各地要压紧压实防汛抗旱责任，层"_s, // line 142
        {},
        u"(05/12)：层落实以行政首长负责制为核心的各项责任制，把责任落实到每一座水库、每一段堤防、每一个村庄。要加强监测预报预警，提高预报精度"_s, // line 144
        {},
        u"(06/12)：，延长预见期，及时发布预警信息，打通预警到户到人的最后一公里。要强化水工程统一调度，充分发挥水库、河道、堤防、蓄滞洪区的综"_s, // line 146
        {},
        u"(07/12)：合作用，确保重要堤防不决口、大中型水库不垮坝。要扎实做好山洪地质灾害防御，加强城市内涝治理，对地下空间、低洼地带、危旧房屋"_s, // line 148
        {},
        u"(08/12)：等重点部位逐一排查，发现隐患立即整改。要做好抗旱保供水工作，统筹生活、生产、生态用水，优先保障城乡居民饮水安全，千方百计保"_s, // line 150
        {},
        u"(09/12)：障农业灌溉用水。会议强调，要加强防汛抢险队伍和物资保障，提前预置抢险力量和装备，一旦发生险情，做到第一时间响应、第一时间处"_s, // line 152
        {},
        u"(10/12)：置。要加强值班值守，严格执行领导带班和24小时值班制度，确保信息畅通、指挥有力。会议通报了各流域防汛准备情况，水利、气象、应"_s, // line 154
        {},
        u"(11/12)：急、自然资源等部门分别介绍了汛前检查和隐患整改进展。目前，各地汛前检查已基本完成，一批病险水库除险加固工程正在抓紧推进。会"_s, // line 156
        {},
        u"(12/12)：议还就水毁工程修复、防汛演练、科普宣传等工作作出安排，号召广大干部群众增强防灾减灾意识，共同筑牢安全度汛的坚固防线。"_s, // line 158
    };
    // The last entry's remark carries the same number, so the two change together.
    static_assert(std::size(lines) == 158);
    static const QString text = joinedLines(lines);
    return text;
}

// The numbered names run from 101 to 124, 201 to 209, 301 to 318 and 401 to 408, one range to a
// heading; the lettered ones go from sounda to soundy and leave out s. The demonstration texts use
// some of these names, such as sound401 and soundb, so a renamed sound has to be changed there
// too.
const QString& promptSoundList() {
    // An entry is a line of the text, not a sound: several names share one, parted by blanks. The
    // empty first and last entries make the text begin and end with CR LF.
    static const QString lines[] = {
        {},
        u"【普通提示音类型】"_s, // line 2
        u"sound101  sound102  sound103  sound104  sound105  "_s,
        u"sound106  sound107  sound108  sound109  sound110  "_s,
        u"sound111  sound112  sound113  sound114  sound115    "_s,
        u"sound116  sound117  sound118  sound119  sound120  "_s,
        u"sound121  sound122  sound123  sound124  "_s,
        {},
        u"【铃声类型】"_s, // line 9
        u"sound201  sound202  sound203  sound204  sound205  "_s,
        u"sound206  sound207  sound208  sound209 "_s,
        {},
        u"【警报类型】"_s, // line 13
        u"sound301  sound302  sound303  sound304  sound305   "_s,
        u"sound306  sound307  sound308  sound309  sound310  "_s,
        u"sound311  sound312  sound313  sound314  sound315    "_s,
        u"sound316  sound317  sound318   "_s,
        {},
        u"【刷卡成功类型】"_s, // line 19
        u"sound401  sound402  sound403  sound404  sound405    "_s,
        u"sound406  sound407  sound408  "_s,
        {},
        {},
        u"【兼容名称提示音】"_s, // line 24
        u"sounda    soundb    soundc    soundd    sounde  "_s,
        u"soundf    soundg    soundh    soundi    soundj  "_s,
        u"soundk    soundl    soundm    soundn    soundo   "_s,
        u"soundp    soundq    soundr    soundt    soundu    "_s,
        u"soundv    soundw    soundx    soundy       "_s,
        {},
    };
    // Counts lines, not names: a name added to an existing line leaves 30 as it is, while a new
    // line needs 31 here.
    static_assert(std::size(lines) == 30);
    static const QString text = joinedLines(lines);
    return text;
}

// clang-format on

} // namespace ork
