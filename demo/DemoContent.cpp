/*
 * Builds a complete demo content tree under a program folder and reports how it went. The entry
 * point creates the top-level storage folders, then starts a second thread that encodes the videos
 * while the calling thread writes the HTML sites, PDFs, pictures, Flash files, settings and
 * password file. A single writer object turns relative paths into absolute ones and gathers the
 * success count and failure list. It is touched by the calling thread alone: the video thread
 * returns its own result list, which is merged last. The tables of stories, clips and pictures are
 * plain data, so new content usually means a new row.
 */
#include "demo/DemoContent.h"

#include "demo/Fixtures.h"
#include "library/Catalogue.h"
#include "platform/profile/Profile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSize>
#include <future>
#include <vector>

namespace demo {

namespace {

// Collects results while the tree is written.
class Writer {
public:
    // The root is expected without a trailing slash, because path() puts one between the root and
    // the relative name.
    explicit Writer(const QString& root) : m_strRoot(root) {}

    // An empty relative name gives the root plus a slash. GenerateDemo uses that to hand the video
    // thread a prefix it can append to directly.
    QString path(const QString& rel) const { return m_strRoot + QLatin1Char('/') + rel; }

    // mkpath creates missing parents too and succeeds when the folder already exists, so a
    // repeated run is fine. A created folder is not added to the file count, but a failed one is
    // listed beside failed files.
    bool makeDir(const QString& rel)
    {
        if (QDir().mkpath(path(rel)))
            return true;
        fail(rel);
        return false;
    }

    // Single gate for the outcome of each written file. Success raises the count, while failure
    // adds the relative path to the list and leaves the count alone, so the count covers successes
    // only.
    void record(const QString& rel, bool ok)
    {
        if (ok)
            ++m_report.files;
        else
            fail(rel);
    }

    // Writes one UTF-8 text file, replacing an earlier one of the same name. The relative name may
    // contain folders that do not exist yet.
    void text(const QString& rel, const QString& content)
    {
        // The result is not checked here: if the folder cannot be created, the open below fails
        // and the file is recorded as failed.
        QDir().mkpath(QFileInfo(path(rel)).absolutePath());
        // QSaveFile writes to a temporary file and moves it into place on commit. If the chain
        // below stops at open or write, commit is not reached and a file from an earlier run stays
        // as it was.
        QSaveFile f(path(rel));
        // The size comparison needs the encoded byte count, not the QString length: a Chinese
        // character is one QChar but typically three bytes in UTF-8.
        const QByteArray bytes = content.toUtf8();
        record(rel, f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.commit());
    }

    // One failure makes the whole report not ok, and nothing sets it back. Generation still
    // carries on with the next file, so the list can hold several paths.
    void fail(const QString& rel)
    {
        m_report.ok = false;
        m_report.failures << rel;
    }

    // Public so that GenerateDemo can return it directly, either on an early exit or at the end.
    Report m_report;

private:
    QString m_strRoot;
};

// One page of HTML with the shared look; `accent` tints headings and links.
QString page(const QString& title, const QString& accent, const QString& body)
{
    // The three values go in through one multi-argument arg() call, which substitutes in a single
    // pass, so a "%1" inside the body text would be left alone. Chained calls would rescan
    // inserted text. CSS percentages such as "8%;" survive because no digit follows the sign. Only
    // the title is escaped; accent and body are inserted as they are, so callers must pass a
    // finished CSS colour and finished HTML.
    return QStringLiteral(R"(<!DOCTYPE html>
<html lang="zh-CN">
<head>
<meta charset="utf-8">
<title>%1</title>
<style>
  body { margin: 0; background: #f7f3ec; color: #3a352f;
         font-family: "Noto Sans CJK SC", "Noto Serif CJK SC", sans-serif; line-height: 1.8; }
  header { background: %2; color: #fff; padding: 28px 8%; }
  header h1 { margin: 0; font-size: 34px; letter-spacing: 4px; font-weight: 600; }
  header p { margin: 6px 0 0; opacity: .85; }
  nav { background: #fffaf2; border-bottom: 1px solid #e4dccd; padding: 10px 8%; }
  nav a { color: %2; margin-right: 26px; text-decoration: none; font-size: 18px; }
  nav a:hover { text-decoration: underline; }
  main { padding: 24px 8% 48px; display: flex; flex-wrap: wrap; gap: 22px; }
  .card { background: #fff; border-radius: 10px; box-shadow: 0 2px 8px rgba(80,60,30,.08);
          padding: 18px 24px; flex: 1 1 320px; }
  .card h2 { color: %2; font-size: 22px; margin: 4px 0 10px; }
  .card h2 a { color: inherit; text-decoration: none; }
  .wide { flex-basis: 100%; }
  .lead { font-size: 20px; }
  .meta { color: #8b8174; font-size: 14px; }
  .meta a { color: %2; }
  table { border-collapse: collapse; width: 100%; }
  td, th { border-bottom: 1px solid #eee5d6; padding: 8px 6px; text-align: left; }
  footer { text-align: center; color: #9b9184; font-size: 14px; padding: 16px; }
</style>
</head>
<body>
%3
<footer>本页面为阅览室本地内容，无需联网即可浏览。</footer>
</body>
</html>
)")
        .arg(title.toHtmlEscaped(), accent, body);
}

// Both strings are inserted as markup without escaping, so plain text containing "<" or "&" must
// be escaped by the caller.
QString header(const QString& title, const QString& tagline)
{
    return QStringLiteral("<header><h1>%1</h1><p>%2</p></header>").arg(title, tagline);
}

// Links appear in list order, and each pair is target first, caption second. Targets are used
// unchanged, so relative ones resolve against the folder of the page that shows the bar.
QString nav(const QList<std::pair<QString, QString>>& links)
{
    QString html = QStringLiteral("<nav>");
    for (const auto& [href, caption] : links)
        html += QStringLiteral("<a href=\"%1\">%2</a>").arg(href, caption);
    return html + QStringLiteral("</nav>");
}

// The heading is HTML rather than plain text, which lets callers pass a whole link as the heading.
// A wide card gets a second CSS class whose 100% flex basis makes it take a full row; other cards
// share rows when there is space.
QString card(const QString& heading, const QString& html, bool wide = false)
{
    return QStringLiteral("<section class=\"card%1\"><h2>%2</h2>%3</section>")
        .arg(wide ? QStringLiteral(" wide") : QString(), heading, html);
}

// Writes four static pages into one folder. They share a navigation bar built once, and its
// targets are bare file names, so a renamed page must be changed both in the bar and in its text()
// call.
void writeHomePages(Writer& w)
{
    const QString dir = QStringLiteral("Storage/Paper/Wendmark办公指南/");
    const QString accent = QStringLiteral("#7a5a3a");
    const auto links = nav({{QStringLiteral("index.htm"), QStringLiteral("首页")},
                            {QStringLiteral("hours.htm"), QStringLiteral("开放时间")},
                            {QStringLiteral("guide.htm"), QStringLiteral("使用指南")},
                            {QStringLiteral("rules.htm"), QStringLiteral("阅览须知")}});

    w.text(dir + QStringLiteral("index.htm"),
           page(QStringLiteral("欢迎来到阅览室"), accent,
                header(QStringLiteral("欢迎来到阅览室"), QStringLiteral("静心阅读，安享时光")) + links
                    + QStringLiteral("<main>")
                    + card(QStringLiteral("您好，读者朋友"),
                           QStringLiteral("<p class=\"lead\">这台触摸屏阅读机收藏了报纸、文章、影音、图片和动画。"
                                          "请用手指轻触左侧的分类按钮，再在目录中选择想看的内容。</p>"
                                          "<p>阅读时请保持安静，与身边的读者一起享受这份宁静。</p>"),
                           true)
                    + card(QStringLiteral("<a href=\"hours.htm\">开放时间</a>"),
                           QStringLiteral("<p>周二至周日 9:00—20:00<br>周一闭馆整理<br>法定节假日另行通知</p>"))
                    + card(QStringLiteral("<a href=\"guide.htm\">如何使用</a>"),
                           QStringLiteral("<p>报纸、文章、影音、图片、动画五个分类各有目录；"
                                          "点一下目录中的条目即可打开。图片墙可以用手指拖动、缩放。</p>"))
                    + card(QStringLiteral("今日推荐"),
                           QStringLiteral("<p>《晨光日报》今日头版：湖滨公园银杏进入最佳观赏期。<br>"
                                          "影音分类新增风光短片《晨曦》。</p>"))
                    + QStringLiteral("</main>")));

    w.text(dir + QStringLiteral("hours.htm"),
           page(QStringLiteral("开放时间"), accent,
                header(QStringLiteral("开放时间"), QStringLiteral("欢迎在开放时间内前来阅读")) + links
                    + QStringLiteral("<main>")
                    + card(QStringLiteral("阅览室"),
                           QStringLiteral("<table><tr><th>日期</th><th>时间</th></tr>"
                                          "<tr><td>周二至周五</td><td>9:00—20:00</td></tr>"
                                          "<tr><td>周六、周日</td><td>9:00—18:00</td></tr>"
                                          "<tr><td>周一</td><td>闭馆整理</td></tr></table>"),
                           true)
                    + card(QStringLiteral("温馨提示"), QStringLiteral("<p>闭馆前十五分钟停止入馆，请读者合理安排时间。"
                                                                      "节假日开放安排以入口处公告为准。</p>"))
                    + QStringLiteral("</main>")));

    w.text(
        dir + QStringLiteral("guide.htm"),
        page(QStringLiteral("使用指南"), accent,
             header(QStringLiteral("使用指南"), QStringLiteral("轻触即可，一看就会")) + links + QStringLiteral("<main>")
                 + card(QStringLiteral("报纸"), QStringLiteral("<p>选择报纸名称即可阅读当天的版面，"
                                                               "点击标题进入文章。</p>"))
                 + card(QStringLiteral("文章"), QStringLiteral("<p>精选文章以电子文档呈现，"
                                                               "可上下翻页、放大阅读。</p>"))
                 + card(QStringLiteral("影音"), QStringLiteral("<p>选择影片或音乐后自动播放，"
                                                               "下方滑块可调节进度和音量。</p>"))
                 + card(QStringLiteral("图片"), QStringLiteral("<p>图片以照片墙展示：手指左右拖动浏览，"
                                                               "轻点一张照片可以放大。</p>"))
                 + card(QStringLiteral("动画"), QStringLiteral("<p>精彩的小动画，适合小朋友观看。</p>"))
                 + QStringLiteral("</main>")));

    w.text(dir + QStringLiteral("rules.htm"),
           page(QStringLiteral("阅览须知"), accent,
                header(QStringLiteral("阅览须知"), QStringLiteral("共同营造安静整洁的阅读环境")) + links
                    + QStringLiteral("<main>")
                    + card(QStringLiteral("请您留意"),
                           QStringLiteral("<p>一、请勿在阅览室内大声交谈或接听电话。<br>"
                                          "二、请爱护触摸屏设备，不要用尖锐物品点击屏幕。<br>"
                                          "三、每位读者连续使用阅读机不宜超过三十分钟，方便他人使用。<br>"
                                          "四、如设备出现问题，请联系服务台工作人员。</p>"),
                           true)
                    + QStringLiteral("</main>")));
}

// One newspaper article. Line breaks in the text separate paragraphs, and the first paragraph
// doubles as the summary on the edition page.
struct Story {
    QString title;
    QString text;
};

// A small newspaper site: an index of editions (pages) each listing
// stories, every story on its own page, all linked relatively.
void writePaperSite(Writer& w, const QString& dir, const QString& indexName, const QString& name,
                    const QString& tagline, const QString& accent, const QStringList& sections,
                    const QList<QList<Story>>& stories, const QString& date)
{
    // The first section takes the caller's index name, because that is the page readers open
    // first. Later ones are numbered from two: index 1 becomes node_2.htm and index 2 becomes
    // node_3.htm. Navigation, back links and file writing all use this function, which keeps links
    // and files in step.
    auto pageName = [&](int i) { return i == 0 ? indexName : QStringLiteral("node_%1.htm").arg(i + 1); };
    // Rebuilt for each page, with the same links each time. Section index 1 of the first newspaper
    // gives the caption "第2版 城事" pointing to node_2.htm.
    auto navBar = [&]() {
        QList<std::pair<QString, QString>> links;
        for (int i = 0; i < sections.size(); ++i)
            links.append({pageName(i), QStringLiteral("第%1版 %2").arg(i + 1).arg(sections[i])});
        return nav(links);
    };
    // The story lists are matched to sections by position, with no bounds check, so there must be
    // at least as many lists as section names. An empty inner list is allowed and gives a page
    // without cards.
    for (int s = 0; s < sections.size(); ++s) {
        QString body = header(name, tagline + QStringLiteral(" · ") + date) + navBar() + QStringLiteral("<main>");
        const QList<Story>& list = stories[s];
        for (int i = 0; i < list.size(); ++i) {
            // Names combine the one-based section and story numbers: the first story of the second
            // section is content_2_1.htm. They are unique only within one site, so each newspaper
            // needs its own folder.
            const QString storyPage = QStringLiteral("content_%1_%2.htm").arg(s + 1).arg(i + 1);
            // Takes everything before the first line break, or the whole text when there is none.
            const QString summary = list[i].text.section(QLatin1Char('\n'), 0, 0);
            body += card(
                QStringLiteral("<a href=\"%1\">%2</a>").arg(storyPage, list[i].title),
                QStringLiteral("<p>%1</p><p class=\"meta\"><a href=\"%2\">阅读全文 →</a></p>").arg(summary, storyPage),
                i == 0);

            // The article page carries the same navigation bar as the edition pages, so readers
            // can switch section without going back.
            QString article =
                header(name, sections[s]) + navBar() + QStringLiteral("<main><section class=\"card wide\">");
            article += QStringLiteral("<h2>%1</h2><p class=\"meta\">%2 · 本报讯</p>").arg(list[i].title, date);
            for (const QString& para : list[i].text.split(QLatin1Char('\n')))
                article += QStringLiteral("<p>%1</p>").arg(para);
            article += QStringLiteral("<p class=\"meta\"><a href=\"%1\">← 返回第%2版</a></p></section></main>")
                           .arg(pageName(s))
                           .arg(s + 1);
            // The directory is prepended without a separator, so it must end in a slash or be
            // empty. Links in the HTML use the bare name, since all pages of a site share one
            // folder.
            w.text(dir + storyPage, page(list[i].title, accent, article));
        }
        body += QStringLiteral("</main>");
        // Written after the section's stories, because the cards are collected in the same loop
        // that writes the articles.
        w.text(dir + pageName(s), page(name + QStringLiteral(" ") + sections[s], accent, body));
    }
}

void writeNewspapers(Writer& w)
{
    // 晨光日报: a web address in paper.ini; offline it opens the mirror the
    // catalogue names, so its pages live at that path.
    const QString mirror = catalogue::MirrorPage(QStringLiteral("晨光日报"));
    const QString mirrorRel = mirror.mid(1);  // without the leading "/"
    // Keeps the trailing slash that writePaperSite needs. A mirror of "/a/b/index.htm" would give
    // "a/b/" here and "index.htm" as the index name below. Without any slash, lastIndexOf returns
    // -1, the directory is empty and the whole string becomes the file name.
    const QString mirrorDir = mirrorRel.left(mirrorRel.lastIndexOf(QLatin1Char('/')) + 1);
    writePaperSite(
        w, mirrorDir, mirrorRel.mid(mirrorDir.size()), QStringLiteral("晨光日报"),
        QStringLiteral("每天清晨的第一缕阳光"), QStringLiteral("#b5562c"),
        {QStringLiteral("要闻"), QStringLiteral("城事"), QStringLiteral("副刊")},
        {{{QStringLiteral("湖滨公园银杏进入最佳观赏期"),
           QStringLiteral("连日晴好，湖滨公园内两百余株银杏树叶片转黄，金色的林荫道吸引了众多市民前来散步拍照。\n"
                          "公园管理处介绍，今年银杏的最佳观赏期预计持续到本月下旬，园内增设了休息座椅和导览牌。\n"
                          "管理处提醒游客文明赏景，不要攀折树枝，落叶将保留至观赏期结束后统一清扫。")},
          {QStringLiteral("社区图书角添置新书三千册"),
           QStringLiteral("本月起，全市二十个社区图书角陆续添置新书三千余册，涵盖文学、科普和少儿读物。\n"
                          "居民凭借阅卡即可免费借阅，每次可借五册，借期一个月。")}},
         {{QStringLiteral("老街修缮完工 重现青石板路"),
           QStringLiteral("历时八个月的老街修缮工程近日完工，青石板路、木格窗和老字号招牌重新与市民见面。\n"
                          "修缮中保留了原有的街巷格局，沿街店铺陆续恢复营业。")},
          {QStringLiteral("夜间公交线路延长运营"),
           QStringLiteral("为方便市民夜间出行，三条夜间公交线路自下周起延长运营至凌晨一点。\n"
                          "具体时刻表可在各站台查询。")}},
         {{QStringLiteral("冬日读书札记"),
           QStringLiteral("冬天适合读书。窗外寒风呼啸，屋内一盏台灯、一杯热茶，便是最好的时光。\n"
                          "读一本旧书，像是与老朋友重逢；读一本新书，又像推开一扇未曾见过的窗。")}}},
        QStringLiteral("2026年12月16日 星期三"));

    writePaperSite(w, QStringLiteral("Storage/Paper/城市晚报/"), QStringLiteral("index.htm"),
                   QStringLiteral("城市晚报"), QStringLiteral("城市的温度，生活的味道"), QStringLiteral("#2f6f8f"),
                   {QStringLiteral("生活"), QStringLiteral("文化")},
                   {{{QStringLiteral("菜市场里的烟火气"),
                      QStringLiteral("清晨六点，城南菜市场已经热闹起来。新鲜的蔬菜、刚出炉的烧饼，叫卖声此起彼伏。\n"
                                     "市场改造后设置了统一的摊位和电子秤，老主顾们说：买菜更放心了。")},
                     {QStringLiteral("冬季养生小贴士"),
                      QStringLiteral("天气转冷，专家建议适当增加户外活动，注意保暖，饮食以温热为主。\n"
                                     "睡前用温水泡脚，有助于改善睡眠。")}},
                    {{QStringLiteral("市民音乐会周末开演"),
                      QStringLiteral("本周六晚，市民音乐会将在文化中心开演，曲目包括民乐合奏和经典歌曲。\n"
                                     "门票免费，市民可提前在文化中心服务台领取。")}}},
                   QStringLiteral("2026年12月16日"));

    writePaperSite(w, QStringLiteral("Storage/Paper/湖畔周刊/"), QStringLiteral("index.htm"),
                   QStringLiteral("湖畔周刊"), QStringLiteral("慢下来，看看身边的风景"), QStringLiteral("#4f7a3a"),
                   {QStringLiteral("自然"), QStringLiteral("手记")},
                   {{{QStringLiteral("湿地迎来越冬候鸟"),
                      QStringLiteral("近日，城北湿地迎来了今冬第一批越冬候鸟，白鹭、野鸭在水面上嬉戏觅食。\n"
                                     "观鸟爱好者提醒：观鸟时请保持距离，不要投喂。")},
                     {QStringLiteral("认识身边的树"), QStringLiteral("香樟四季常绿，梧桐秋叶金黄，银杏被称为活化石。\n"
                                                                     "下次散步时，不妨停下脚步，认一认身边的树。")}},
                    {{QStringLiteral("湖边的清晨"),
                      QStringLiteral("天刚蒙蒙亮，湖面上升起一层薄雾。晨练的人沿着湖岸慢跑，远处传来几声鸟鸣。\n"
                                     "太阳升起，雾气散去，湖水映着天光，一天就这样安静地开始了。")}}},
                   QStringLiteral("第五十期"));

    // paper.ini: written entry by entry through the profile layer, so keys
    // an administrator added before are kept.
    const QString ini = w.path(QStringLiteral("Storage/Paper/paper.ini"));
    // The captions become keys in the paper section. The two local papers use backslash paths that
    // must match the folders and index names passed to writePaperSite above.
    const QList<std::pair<QString, QString>> papers = {
        {QStringLiteral("晨光日报"), QStringLiteral("http://paper.chenguang.example/")},
        {QStringLiteral("城市晚报"), QStringLiteral("\\Storage\\Paper\\城市晚报\\index.htm")},
        {QStringLiteral("湖畔周刊"), QStringLiteral("\\Storage\\Paper\\湖畔周刊\\index.htm")},
    };
    bool ok = true;
    // The write stands before "&& ok" so that it runs even after an earlier entry failed. The
    // other way round, short-circuiting would skip the remaining papers. The outcome is then
    // recorded once for the whole file.
    for (const auto& [caption, address] : papers)
        ok = platform::profile::writeString(catalogue::kPaperSection, caption, address, ini) && ok;
    w.record(QStringLiteral("Storage/Paper/paper.ini"), ok);
}

// This and the next three texts are source material for the PDFs, with a line break between
// paragraphs. They live at namespace scope, so the pointers kept in the article table stay valid.
const QString kReading = QStringLiteral(
    "读书是一件安静而美好的事情。翻开一本书，就像打开了一扇通往远方的窗，窗外有山川河流，也有古往今来的人和事。\n"
    "古人说“读书破万卷，下笔如有神”。读得多了，眼界自然开阔，心里也多了几分从容。\n"
    "读书不必追求速度。慢慢地读，细细地想，把书中的道理和自己的生活联系起来，才是真正的收获。\n"
    "在阅览室里，每个人都沉浸在自己的世界里。偶尔抬头，看见窗外的树影摇曳，阳光洒在书页上，这一刻格外宁静。\n"
    "好书值得反复阅读。第一次读的是故事，第二次读的是道理，第三次读的或许是自己。");

const QString kSeasons = QStringLiteral(
    "春天来了，柳枝抽出嫩芽，桃花、杏花竞相开放，空气里弥漫着泥土和青草的气息。\n"
    "沿着河岸慢慢走，能听见流水潺潺，看见燕子掠过水面，一切都充满了生机。\n"
    "秋天的夜晚，细雨敲打着窗棂。泡一壶茶，点一盏灯，听雨声由疏到密，再由密到疏。\n"
    "四季轮回，各有各的美。留心观察身边的变化，生活就会处处是风景。");

const QString kStars = QStringLiteral(
    "晴朗的夜晚，抬头仰望星空，能看见成千上万颗星星。它们离我们非常遥远，发出的光要走很多年才能到达地球。\n"
    "北斗七星由七颗明亮的星组成，形状像一把勺子。沿着勺口两颗星的连线延长约五倍，就能找到北极星。\n"
    "月亮本身不发光，我们看到的月光是它反射的太阳光。月相的变化来自太阳、地球和月亮位置的改变。\n"
    "观星最好选择远离城市灯光的地方，并让眼睛在黑暗中适应十几分钟。\n"
    "一副普通的双筒望远镜，就能让你看到月球上的环形山和木星的卫星。");

const QString kPlants = QStringLiteral(
    "植物虽然不会走动，却有许多巧妙的生存本领。向日葵的花盘会随着太阳转动，含羞草被触碰时会合拢叶片。\n"
    "蒲公英的种子长着白色的绒毛，风一吹就飞向远方，在新的地方生根发芽。\n"
    "树木的年轮记录着它们的成长：温暖多雨的年份，年轮宽一些；寒冷干旱的年份，年轮窄一些。\n"
    "城市里的行道树不仅美化环境，还能遮阴降温、吸附灰尘，是城市的绿色卫士。");

void writeArticles(Writer& w)
{
    // The text is held by pointer, so two documents can share one source: both seasonal essays
    // point to the same text and differ in title and page count.
    struct Doc {
        QString rel;
        QString title;
        int pages;
        const QString* text;
    };
    const std::vector<Doc> docs = {
        {QStringLiteral("阅读与生活/读书的乐趣.pdf"), QStringLiteral("读书的乐趣"), 4, &kReading},
        {QStringLiteral("阅读与生活/四季随笔/春日漫步.pdf"), QStringLiteral("春日漫步"), 3, &kSeasons},
        {QStringLiteral("阅读与生活/四季随笔/秋夜听雨.pdf"), QStringLiteral("秋夜听雨"), 2, &kSeasons},
        {QStringLiteral("科普知识/星空入门.pdf"), QStringLiteral("星空入门：认识夜空中的星星"), 5, &kStars},
        {QStringLiteral("科普知识/植物的智慧.pdf"), QStringLiteral("植物的智慧"), 3, &kPlants},
    };
    for (const Doc& d : docs) {
        const QString rel = QStringLiteral("Storage/Article/") + d.rel;
        // Rows may sit in nested subfolders, such as 阅读与生活/四季随笔, which GenerateDemo has not
        // created, so the parent is made before the PDF is written.
        QDir().mkpath(QFileInfo(w.path(rel)).absolutePath());
        w.record(rel, fixtures::WritePdf(w.path(rel), d.title, d.pages, *d.text));
    }
}

// One video or audio file to encode. The path is relative to the video folder, unlike the picture
// rows, which carry their full path from the storage root.
struct Clip {
    QString rel;
    fixtures::MediaKind kind;
    double seconds;
    fixtures::VideoOptions options;
};

// Runs on the video thread. It builds its list from literals and locals, so it shares no mutable
// state with the calling thread.
std::vector<Clip> clips()
{
    using fixtures::MediaKind;
    // Colours left out are passed on as zero. The two music rows also give a pattern but an empty
    // caption, since every row goes through the same helper. Each row has a different tone, from
    // 262 to 523 Hz.
    auto opts = [](const char* pattern, const QString& caption, double tone, quint32 fg = 0, quint32 bg = 0) {
        fixtures::VideoOptions o;
        o.pattern = QString::fromLatin1(pattern);
        o.caption = caption;
        o.toneHz = tone;
        o.foreground = fg;
        o.background = bg;
        return o;
    };
    return {
        {QStringLiteral("风光短片/晨曦.avi"), MediaKind::Avi, 6,
         opts("ball", QStringLiteral("晨曦"), 392, 0xffffd36b, 0xff2a4d69)},
        {QStringLiteral("风光短片/湖面.wmv"), MediaKind::Wmv, 5, opts("smpte", QStringLiteral("湖面"), 440)},
        {QStringLiteral("风光短片/山谷.mov"), MediaKind::Mov, 5,
         opts("ball", QStringLiteral("山谷"), 330, 0xfff4f1e8, 0xff3f6b3a)},
        {QStringLiteral("资料片/城市剪影.asf"), MediaKind::Asf, 5, opts("colors", QStringLiteral("城市剪影"), 523)},
        {QStringLiteral("音乐/清晨小调.mp3"), MediaKind::Mp3, 8, opts("ball", {}, 262)},
        {QStringLiteral("音乐/午后时光.wma"), MediaKind::Wma, 6, opts("ball", {}, 294)},
    };
}

// Width and height are the requested image size. The file extension in the path also selects the
// format, because GenerateDemo passes the suffix to the image writer.
struct Picture {
    QString rel;
    int w, h;
    QString caption;
};

// Lists 24 pictures: three single-format albums of 7, 6 and 5, then a mixed one of 6. Their order
// matters, since GenerateDemo numbers the seeds by position, so inserting a row shifts the seed of
// those after it.
std::vector<Picture> pictures()
{
    std::vector<Picture> list;
    // The size list decides how many files an album has. The first arg() fills folder and file
    // prefix together, the next pads the number to two digits, the last adds the extension: the
    // first row becomes 山川湖海/山川湖海01.jpg at 4000 by 3000. Captions repeat from the start if there
    // are fewer than sizes, but the caption list must not be empty, or the modulo divides by zero.
    auto album = [&](const QString& name, const QString& ext, const QList<QSize>& sizes, const QStringList& captions) {
        for (int i = 0; i < sizes.size(); ++i)
            list.push_back({QStringLiteral("Storage/Picture/%1/%2%3.%4")
                                .arg(name, name)
                                .arg(i + 1, 2, 10, QLatin1Char('0'))
                                .arg(ext),
                            sizes[i].width(), sizes[i].height(), captions[i % captions.size()]});
    };
    album(QStringLiteral("山川湖海"), QStringLiteral("jpg"),
          {{4000, 3000}, {1920, 1080}, {1600, 1200}, {1024, 768}, {800, 1200}, {1280, 720}, {640, 480}},
          {QStringLiteral("远山"), QStringLiteral("湖光"), QStringLiteral("海边日出"), QStringLiteral("云海"),
           QStringLiteral("林间小路"), QStringLiteral("晚霞"), QStringLiteral("雪后初晴")});
    album(QStringLiteral("春日花园"), QStringLiteral("png"),
          {{1200, 900}, {900, 1200}, {1024, 768}, {800, 600}, {1280, 800}, {600, 600}},
          {QStringLiteral("花开"), QStringLiteral("小径"), QStringLiteral("蝴蝶"), QStringLiteral("池塘"),
           QStringLiteral("春风"), QStringLiteral("新芽")});
    album(QStringLiteral("城市印象"), QStringLiteral("bmp"),
          {{800, 600}, {640, 480}, {1024, 576}, {480, 640}, {720, 540}},
          {QStringLiteral("街角"), QStringLiteral("老街"), QStringLiteral("桥"), QStringLiteral("钟楼"),
           QStringLiteral("夜色")});
    // A mixed album: every format in one folder.
    const QStringList mixed = {QStringLiteral("jpg"), QStringLiteral("png"), QStringLiteral("bmp")};
    const QList<QSize> sizes = {{1600, 900}, {1000, 1000}, {640, 480}, {1366, 768}, {750, 1000}, {1280, 960}};
    const QStringList captions = {QStringLiteral("秋叶"), QStringLiteral("稻田"), QStringLiteral("果园"),
                                  QStringLiteral("芦苇"), QStringLiteral("红枫"), QStringLiteral("丰收")};
    // The extension cycles through the three formats, so pictures 01 and 04 are jpg, 02 and 05
    // png, 03 and 06 bmp. Captions are indexed directly here, without wrapping, so there must be
    // one for each size.
    for (int i = 0; i < sizes.size(); ++i)
        list.push_back(
            {QStringLiteral("Storage/Picture/秋色/秋色%1.%2").arg(i + 1, 2, 10, QLatin1Char('0')).arg(mixed[i % 3]),
             sizes[i].width(), sizes[i].height(), captions[i]});
    return list;
}

}  // namespace

Report GenerateDemo(const QString& programFolder)
{
    // A relative program folder is resolved once, up front, so both threads work from the same
    // absolute root.
    Writer w(QDir(programFolder).absolutePath());
    // A folder that cannot be made ends the run at once, with that folder as the reported failure.
    // This happens before the video thread starts, so the early return has nothing to wait for.
    for (const QString& dir :
         {QStringLiteral("Storage/Article"), QStringLiteral("Storage/Vedio"), QStringLiteral("Storage/Picture"),
          QStringLiteral("Storage/Flash"), QStringLiteral("Storage/Paper"), QStringLiteral("Storage/Collage")}) {
        if (!w.makeDir(dir))
            return w.m_report;
    }

    // Videos are encoded by GStreamer on a second thread while this one
    // paints pictures and documents: two cores, two jobs.
    auto videos = std::async(std::launch::async, [root = w.path(QString())] {
        // Results are collected locally instead of through the writer, which has no lock. The
        // lambda captures only a copy of the root prefix, ending in a slash; capturing the writer
        // and recording here would be a data race.
        std::vector<std::pair<QString, bool>> results;
        for (const Clip& c : clips()) {
            const QString rel = QStringLiteral("Storage/Vedio/") + c.rel;
            const QString file = root + rel;
            QDir().mkpath(QFileInfo(file).absolutePath());
            results.emplace_back(rel, fixtures::WriteVideo(file, c.kind, c.seconds, c.options));
        }
        return results;
    });

    writeHomePages(w);
    writeNewspapers(w);
    writeArticles(w);

    // Each picture gets its own seed, from 1 to 24 in list order, and the numbering starts again
    // at 1 on each run.
    int seed = 1;
    for (const Picture& p : pictures()) {
        QDir().mkpath(QFileInfo(w.path(p.rel)).absolutePath());
        w.record(p.rel, fixtures::WriteImage(w.path(p.rel), p.w, p.h, QFileInfo(p.rel).suffix(), seed++, p.caption));
    }

    // Written with the default options; the second animation below sets its own seed and frame
    // count.
    fixtures::SwfOptions sunrise;
    w.record(QStringLiteral("Storage/Flash/日出日落.swf"),
             fixtures::WriteSwf(w.path(QStringLiteral("Storage/Flash/日出日落.swf")), sunrise));
    fixtures::SwfOptions book;
    book.seed = 7;
    book.frames = 96;
    w.record(QStringLiteral("Storage/Flash/book.swf"),
             fixtures::WriteSwf(w.path(QStringLiteral("Storage/Flash/book.swf")), book));

    // Settings: offline, so newspapers open their local pages and the demo
    // needs no network. Keys already present are kept.
    const QString setIni = w.path(QStringLiteral("Storage/set.ini"));
    bool ok = true;
    for (const auto& [key, value] : {std::pair{QStringLiteral("AutoRun"), QStringLiteral("0")},
                                     std::pair{QStringLiteral("USB"), QStringLiteral("0")},
                                     std::pair{QStringLiteral("UNNET"), QStringLiteral("1")}}) {
        // A marker that a real setting is not expected to hold, used as the default for the
        // lookup. It tells an absent key from one that is present but empty: the empty one reads
        // back as empty, differs from the marker and is kept.
        const QString missing = QStringLiteral("\x01");
        // The key name is passed as the section name too, so each setting sits in a section of its
        // own name, such as UNNET=1 under [UNNET].
        if (platform::profile::readString(key, key, missing, 16, setIni) == missing)
            ok = platform::profile::writeString(key, key, value, setIni) && ok;
    }
    // Also counted as a success when all three keys were already there and nothing had to be
    // written.
    w.record(QStringLiteral("Storage/set.ini"), ok);

    // An existing password is the administrator's: never replaced.
    const QString password = w.path(catalogue::kPasswordFile);
    // An existing file is left untouched and does not appear in the report, so the file count can
    // be one lower on a second run.
    if (!QFileInfo::exists(password)) {
        QSaveFile f(password);
        const QByteArray line = kDemoPin.toUtf8() + '\n';
        bool written = f.open(QIODevice::WriteOnly) && f.write(line) == line.size();
        // Permissions are narrowed to the owner before commit, while the content is still in the
        // temporary file, so they are set before the file appears under its final name. The result
        // of this call does not affect the report.
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        // Commit is skipped after a failed open or a short write. No partial password file is then
        // left behind, and the next run finds none and tries again.
        written = written && f.commit();
        w.record(catalogue::kPasswordFile, written);
    }

    // get() blocks until the last clip is encoded and would rethrow an exception from that thread.
    // Only now do the video results reach the writer, so their failures come last in the report.
    for (const auto& [rel, done] : videos.get())
        w.record(rel, done);
    return w.m_report;
}

}  // namespace demo
