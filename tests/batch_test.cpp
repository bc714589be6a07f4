// Batches as archives run them: an interrupted batch resumed with the same
// command, inputs that changed since, one run per log, and the HTML report
// of a small batch loaded in a real browser (Debian's chromium, headless).

#include <gtest/gtest.h>
#include <sys/file.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>

#include "cli_support.h"
#include "kernel_support.h"

namespace zorv {
namespace {

class batch_test : public ::testing::Test {
protected:
    test::temporary_folder folder;
    [[nodiscard]] QString file(const QString& name) const
    {
        return QString::fromStdString((folder.path() / name.toStdString()).string());
    }
    QString save(const QImage& image, const QString& name) const
    {
        EXPECT_TRUE(image.save(file(name), "PNG"));
        return file(name);
    }
    [[nodiscard]] QStringList files_in(const QString& name) const
    {
        return QDir(file(name)).entryList(QDir::Files, QDir::Name);
    }
    // The log's lines that are JSON objects, by input.
    [[nodiscard]] std::map<QString, int> logged(const QString& log) const
    {
        QFile f(log);
        std::map<QString, int> count;
        if (!f.open(QIODevice::ReadOnly)) return count;  // none yet
        for (const QString& line : lines_of(QString::fromUtf8(f.readAll()))) {
            const QJsonDocument d = QJsonDocument::fromJson(line.toUtf8());
            if (d.isObject()) ++count[d.object()["input"].toString()];
        }
        return count;
    }
};

// A plate whose red frame is noise: nothing in it to register on.
QImage doubtful_plate(size frame)
{
    QImage image = plate(frame, {1, 1, -1, 1}, false);
    std::uint32_t state = 7;
    for (int y = 2 * frame.height; y < 3 * frame.height; ++y)
        for (int x = 0; x < frame.width; ++x)
            image.scanLine(y)[x] = std::uint8_t((state = state * 1664525 + 1013904223) >> 24);
    return image;
}

TEST_F(batch_test, an_interrupted_batch_resumed_with_the_same_command_writes_every_output_once)
{
    const QImage image = plate({1200, 900}, {4, -3, -5, 2}, false);
    // The scene repeats itself every 69 px across: the search stays within a period of it.
    QStringList args{"--plate", "--max-shift", "4", "--json", "-q", "-o", file("out")};
    args << "--previews" << file("previews") << "--log" << file("log.jsonl") << "--skip-done";
    for (int k = 1; k <= 6; ++k) args << save(image, QString("plate-%1.png").arg(k));
    ASSERT_TRUE(QDir().mkdir(file("out")));

    // Stopped once the first plate is logged.
    QProcess first;
    first.setStandardInputFile(QProcess::nullDevice());
    first.start(ZORVANE_ALIGN, args);
    ASSERT_TRUE(first.waitForStarted());
    while (logged(file("log.jsonl")).empty() && !first.waitForFinished(5)) {}
    ::kill(pid_t(first.processId()), SIGTERM);
    ASSERT_TRUE(first.waitForFinished(60000));
    EXPECT_EQ(first.exitCode(), 143) << first.readAllStandardError().toStdString();
    const std::size_t done_first = logged(file("log.jsonl")).size();
    EXPECT_GE(done_first, 1u);
    EXPECT_LT(done_first, 6u);
    // A machine killed while writing its log leaves a line cut short.
    std::ofstream(file("log.jsonl").toStdString(), std::ios::app) << "{\"input\": \"plate-6.p";

    const finished resumed = align(args);
    ASSERT_EQ(resumed.status, 0) << resumed.err.toStdString();
    EXPECT_EQ(lines_of(resumed.out).size(), 6);
    QStringList expected_outputs;
    for (int k = 1; k <= 6; ++k) expected_outputs << QString("plate-%1.png").arg(k);
    EXPECT_EQ(files_in("out"), expected_outputs);  // no temporary file left beside them
    EXPECT_EQ(files_in("previews").size(), 6 * 12);
    const std::map<QString, int> lines = logged(file("log.jsonl"));
    ASSERT_EQ(lines.size(), 6u);
    for (const auto& [input, count] : lines) EXPECT_EQ(count, 1) << input.toStdString();

    // Again: nothing to do, nothing touched.
    const QDateTime written = QFileInfo(file("out/plate-1.png")).lastModified();
    const finished again = align(args);
    ASSERT_EQ(again.status, 0);
    EXPECT_EQ(lines_of(again.out).size(), 6);
    EXPECT_EQ(QFileInfo(file("out/plate-1.png")).lastModified(), written);
    EXPECT_EQ(logged(file("log.jsonl")).at(file("plate-1.png")), 1);

    // An input changed since is done again; the log's last line for it is the new one.
    save(image.mirrored(true, false), "plate-3.png");
    const finished changed = align(args);
    ASSERT_EQ(changed.status, 0);
    EXPECT_EQ(logged(file("log.jsonl")).at(file("plate-3.png")), 2);
    for (const QString& line : lines_of(changed.out)) {
        const QJsonObject o = json_of(line);
        if (o["input"] == file("plate-3.png")) {
            EXPECT_EQ(offset_in(o, "red"), (point{4, 3})) << line.toStdString();
        }
    }
    EXPECT_EQ(QFileInfo(file("out/plate-1.png")).lastModified(), written);
}

// An output an earlier engine made (its log line's options name another
// revision, or none) is made again: that engine may have registered or cropped
// it otherwise.
TEST_F(batch_test, an_output_an_earlier_engine_made_is_done_again)
{
    const QString input = save(plate({200, 150}, {2, 1, -1, 2}, false), "plate.png");
    const QStringList options{"--plate", "-q", "--json", "-o", file("out.png"), "--log", file("log.jsonl"), input};
    ASSERT_EQ(align(options).status, 0);
    std::string line;
    std::getline(std::ifstream(file("log.jsonl").toStdString()), line);
    const std::regex revision(" \\(engine revision [0-9]+\\)");
    ASSERT_TRUE(std::regex_search(line, revision)) << line;
    for (const char* earlier : {" (engine revision 1)", ""}) {
        SCOPED_TRACE(earlier);
        std::ofstream(file("log.jsonl").toStdString(), std::ios::trunc)
            << std::regex_replace(line, revision, earlier) << "\n";
        EXPECT_EQ(align(QStringList{"--skip-done"} + options).status, 0);
        EXPECT_EQ(logged(file("log.jsonl")).at(input), 2);
    }
    EXPECT_EQ(align(QStringList{"--skip-done"} + options).status, 0);  // done by this revision now
    EXPECT_EQ(logged(file("log.jsonl")).at(input), 2);
}

// What --skip-done must not take for done: an output another input wrote since
// (two inputs of one name, their outputs in one folder).
TEST_F(batch_test, an_output_replaced_by_another_inputs_is_done_again)
{
    ASSERT_TRUE(QDir().mkdir(file("a")) && QDir().mkdir(file("b")) && QDir().mkdir(file("out")));
    const QString a = save(plate({200, 150}, {2, 1, -1, 2}, false), "a/plate.png");
    const QString b = save(plate({200, 150}, {-3, 2, 1, -2}, false), "b/plate.png");
    const QStringList options{"--plate", "-q", "--json", "-o", file("out"), "--log", file("log.jsonl")};
    EXPECT_EQ(align(options + QStringList{a}).status, 0);
    EXPECT_EQ(align(options + QStringList{b}).status, 0);  // replaces a's output: a is no longer done
    const finished again = align(options + QStringList{"--skip-done", a, b});
    EXPECT_EQ(again.status, 1);  // a done again, then b refused: its output would replace a's
    const QStringList lines = lines_of(again.out);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(offset_in(json_of(lines[0]), "red"), (point{-2, -1}));
    EXPECT_TRUE(json_of(lines[1])["error"].toString().contains("already written for another input"));
    const finished done = align(options + QStringList{"--skip-done", a});  // a's output is a's again
    EXPECT_EQ(done.out, lines[0] + "\n");

    // Their previews keep apart by extension; of one file name, the second input's are refused
    // (a first input that failed takes none).
    const QString png = save(plate({200, 150}, {1, 1, 1, 1}, false), "c.png");
    QFile::copy(png, file("c.bmp"));
    std::ofstream(file("b/junk.png").toStdString()) << "not a picture";
    QFile::copy(file("b/junk.png"), file("a/junk.png"));
    const finished previews = align({"--plate", "-q", "--json", "--previews", file("p"), file("b/junk.png"),
                                     file("a/junk.png"), png, file("c.bmp"), b, a});
    EXPECT_EQ(previews.status, 1);
    EXPECT_EQ(files_in("p").size(), 3 * 12);
    const QStringList said = lines_of(previews.out);
    ASSERT_EQ(said.size(), 6);
    EXPECT_TRUE(json_of(said[1])["error"].toString().contains("not a picture")) << said[1].toStdString();
    EXPECT_TRUE(json_of(said[5])["error"].toString().contains("previews plate.png.*"));

    // Previews another run wrote over since are not this run's: the input is done again.
    const QStringList with_previews{"--plate", "-q",    "--json",        "-o",          file("out"), "--previews",
                                    file("q"), "--log", file("q.jsonl"), "--skip-done", png};
    const QString first = lines_of(align(with_previews).out).value(0);
    EXPECT_EQ(align(with_previews).out, first + "\n");  // done
    align({"--plate", "-q", "--method", "window", "--previews", file("q"), png});
    const QString redone = lines_of(align(with_previews).out).value(0);
    EXPECT_NE(json_of(redone)["finished"], json_of(first)["finished"]);
}

// Two plates of one file name run apart write the same output and previews: the
// report of the first no longer shows or links them as its own.
TEST_F(batch_test, a_report_shows_no_file_another_run_wrote_over_as_its_inputs)
{
    ASSERT_TRUE(QDir().mkdir(file("a")) && QDir().mkdir(file("b")) && QDir().mkdir(file("out")));
    const QString a = save(plate({200, 150}, {2, 1, -1, 2}, false), "a/plate.png");
    const QString b = save(plate({200, 150}, {-3, 2, 1, -2}, false), "b/plate.png");
    const QStringList options{"--plate", "-q",    "--json",         "-o", file("out"), "--previews",
                              file("p"), "--log", file("log.jsonl")};
    ASSERT_EQ(align(options + QStringList{a}).status, 0);
    ASSERT_EQ(align(options + QStringList{b}).status, 0);
    ASSERT_EQ(align({"--report", file("r"), "--from", file("log.jsonl")}).status, 0);
    QFile page(file("r/index.html"));
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(page.readAll());
    auto row_of = [&html](const QString& input) {
        const qsizetype at = html.indexOf(">" + input + "</a>");
        const qsizetype next = html.indexOf("<div class=\"r ", at);
        return html.mid(at, (next < 0 ? html.indexOf("<div id=big>", at) : next) - at);
    };
    const QString first = row_of(a), second = row_of(b);
    EXPECT_TRUE(first.contains("previews changed since written")) << first.toStdString();
    EXPECT_TRUE(first.contains("out/plate.png<p class=err>changed since written"));
    EXPECT_FALSE(first.contains("<img")) << first.toStdString();
    EXPECT_FALSE(first.contains("href")) << first.toStdString();
    EXPECT_TRUE(second.contains("<img")) << second.toStdString();
    EXPECT_FALSE(second.contains("since written"));
}

TEST_F(batch_test, a_log_is_written_by_one_run_at_a_time_and_batch_options_are_checked)
{
    const QString input = save(plate({160, 120}, {1, 1, -1, 1}, false), "plate.png");
    const int held = ::open(file("log.jsonl").toUtf8().constData(), O_RDWR | O_CREAT, 0600);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    const finished busy = align({"--plate", "--log", file("log.jsonl"), input});
    EXPECT_EQ(busy.status, 1);
    EXPECT_TRUE(busy.err.contains(file("log.jsonl") + ": the log is being written by another run"))
        << busy.err.toStdString();
    ::close(held);

    const struct {
        QStringList args;
        const char* says;
    } usage[] = {
        {{"--skip-done", "-o", file("out.png"), input}, "--skip-done needs --log"},
        {{"--skip-done", "--log", file("log.jsonl"), input}, "--skip-done needs -o"},
        {{"--from", file("log.jsonl")}, "--from goes with --report"},
        {{"--report", file("r"), "--from", file("log.jsonl"), "--plate"}, "--plate does not go with --from"},
        {{"--report", file("r"), "--from", file("log.jsonl"), "--json"}, "--json does not go with --from"},
        {{"--previews", file("no/such/folder"), input}, "--previews names no folder"},
    };
    for (const auto& u : usage) {
        const finished run = align(u.args);
        EXPECT_EQ(run.status, 2) << u.says;
        EXPECT_TRUE(run.err.contains(u.says)) << run.err.toStdString();
    }
}

// Runs chromium headless on `url`; its standard error (console messages included) in `log`.
QString chromium(const QStringList& args, const QString& profile, QString* log = nullptr)
{
    QProcess p;
    p.setStandardInputFile(QProcess::nullDevice());
    p.start("chromium", QStringList{"--headless", "--no-sandbox", "--disable-gpu", "--user-data-dir=" + profile,
                                    "--enable-logging=stderr", "--v=0"} +
                            args);
    EXPECT_TRUE(p.waitForFinished(120000));
    if (log) *log = QString::fromUtf8(p.readAllStandardError());
    return QString::fromUtf8(p.readAllStandardOutput());
}

// A page that loads the report in a frame, loads every picture, tries the
// enlarging and the filter, and writes what it found into its own text.
constexpr const char* probe_page = R"(<!DOCTYPE html><html><body>
<iframe id=f src="report/index.html" style="width:1400px;height:900px"></iframe><pre id=result>none</pre>
<script>
const f = document.getElementById('f');
f.onload = async () => {
  const d = f.contentDocument, say = t => document.getElementById('result').textContent = t;
  try {
    const rows = [...d.querySelectorAll('.r')].map(r => r.className.split(' ')[1] + ' ' + r.querySelector('.name a').textContent);
    const pictures = [...d.querySelectorAll('img')];
    pictures.forEach(i => i.loading = 'eager');
    await Promise.all(pictures.map(i => i.complete ? 0 : new Promise(r => { i.onload = i.onerror = r; })));
    const broken = pictures.filter(i => !(i.complete && i.naturalWidth > 0)).map(i => i.getAttribute('src'));
    d.querySelector('img.c').click();
    const big = d.getElementById('big');
    const enlarged = big.classList.contains('on') ? big.querySelectorAll('img').length : 0;
    big.click();
    d.querySelector('button[data-f=failed]').click();
    const shown = [...d.querySelectorAll('.r')].filter(r => r.offsetParent !== null).length;
    say(JSON.stringify({rows, pictures: pictures.length, broken, enlarged, closed: !big.classList.contains('on'), shown}));
  } catch (e) { say('error ' + e); }
};
</script></body></html>)";

TEST_F(batch_test, the_report_of_a_small_batch_loads_in_a_real_browser)
{
    if (QStandardPaths::findExecutable("chromium").isEmpty()) GTEST_SKIP() << "chromium is not installed";
    const QString good = save(plate({480, 360}, {4, -3, -5, 2}, false), "good.png");
    const QString doubtful = save(doubtful_plate({480, 360}), "doubtful.png");
    const QString broken = file("broken.png");
    std::ofstream(broken.toStdString()) << "\x89PNG cut short";
    ASSERT_TRUE(QDir().mkdir(file("out")));
    const finished run = align({"--plate", "--json", "-q", "-o", file("out"), "--previews", file("previews"), "--log",
                                file("log.jsonl"), "--report", file("report"), good, doubtful, broken});
    EXPECT_EQ(run.status, 1) << run.err.toStdString();
    ASSERT_TRUE(json_of(lines_of(run.out)[1])["suspect"].toBool()) << run.out.toStdString();

    // The same page from the log alone, split in two (another folder of the same depth: the same links).
    {
        QFile log(file("log.jsonl")), first(file("first.jsonl")), rest(file("rest.jsonl"));
        ASSERT_TRUE(log.open(QIODevice::ReadOnly) && first.open(QIODevice::WriteOnly) &&
                    rest.open(QIODevice::WriteOnly));
        first.write(log.readLine());
        rest.write(log.readAll());
    }
    const finished from =
        align({"--report", file("again"), "--from", file("first.jsonl"), "--from", file("rest.jsonl")});
    ASSERT_EQ(from.status, 0) << from.err.toStdString();
    QFile a(file("report/index.html")), b(file("again/index.html"));
    ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    EXPECT_EQ(a.readAll(), b.readAll());

    {
        QFile probe(file("probe.html"));
        ASSERT_TRUE(probe.open(QIODevice::WriteOnly));
        probe.write(probe_page);
    }
    QString log;
    const QString dom = chromium(
        {"--allow-file-access-from-files", "--virtual-time-budget=20000", "--dump-dom", "file://" + file("probe.html")},
        file("profile"), &log);
    const qsizetype from_at = dom.indexOf("<pre id=\"result\">") + 17;
    const QJsonObject found = json_of(dom.mid(from_at, dom.indexOf("</pre>", from_at) - from_at));
    const QJsonArray rows = found["rows"].toArray();
    ASSERT_EQ(rows.size(), 3) << dom.toStdString();
    EXPECT_EQ(rows[0].toString(), "failed " + broken);
    EXPECT_EQ(rows[1].toString(), "suspect " + doubtful);
    EXPECT_EQ(rows[2].toString(), "ok " + good);
    EXPECT_EQ(found["pictures"].toInt(), 2 * 12);
    EXPECT_EQ(found["broken"].toArray(), QJsonArray());
    EXPECT_EQ(found["enlarged"].toInt(), 2);  // a crop beside its pair
    EXPECT_TRUE(found["closed"].toBool());
    EXPECT_EQ(found["shown"].toInt(), 1);  // failed only
    for (const QString& line : log.split('\n')) EXPECT_FALSE(line.contains(":CONSOLE")) << line.toStdString();

    // Kept for a person to look at.
    const QString shot = QString(ARTEFACT_DIR) + "/report.png";
    QDir().mkpath(ARTEFACT_DIR);
    chromium({"--window-size=1400,1000", "--screenshot=" + shot, "file://" + file("report/index.html")},
             file("profile"));
    EXPECT_TRUE(QFileInfo(shot).size() > 10000);
}

}  // namespace
}  // namespace zorv
