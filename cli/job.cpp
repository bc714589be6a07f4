/*
 * Turns a parsed command line into a job and refuses combinations that contradict each other.
 * add_options declares the options before parsing; job_of then reads them in three steps that
 * share one job: inputs, search, output. The order counts, because later checks look at fields set
 * earlier, such as the kind of input and the output path. The first problem found ends the reading
 * through refuse, which throws usage_error. With --from the steps are bypassed and report_job_of
 * fills in a job that only builds a report.
 */
#include "cli/job.h"

#include <algorithm>

#include "core/posix_file.h"
#include "imageio/image_files.h"

namespace zorv::cli {
namespace {

// The text shown by the help option. Adjacent literals join into one string, so each line has to
// carry its own newline. It also describes the members of the JSON lines and the exit statuses,
// which makes it part of what has to be kept up to date when those change.
constexpr const char* description =
    "Puts the red, green and blue records of pictures back into register: colour\n"
    "pictures, plates of three frames, or three single-channel files.\n"
    "\n"
    "By default (--method register) the whole usable area of each frame is\n"
    "registered to the reference channel, sub-pixel, with the simplest model that\n"
    "fits (translation, similarity, affine, or a local field for warped emulsion),\n"
    "each channel is resampled once (cubic), and the misregistration left is\n"
    "measured again on tiles across the frame. --method window runs the Zorvane\n"
    "window's exact integer pattern search instead.\n"
    "\n"
    "Inputs are read through libvips by their content (TIFF, PNG, JPEG, JPEG 2000,\n"
    "PGM/PPM, FITS, GIF, WebP, BMP) with every sample as stored: 8 or 16 bits or\n"
    "float, no colour conversion, EXIF orientation applied (sizes and frames are\n"
    "as a viewer shows the picture; outputs are written upright).\n"
    "\n"
    "For each input one line on standard output; with --json one JSON object:\n"
    "  register: input, output, reference, method, model, size [W,H] (of each\n"
    "    frame), crop [X,Y,W,H] (the output's area in the reference's frame\n"
    "    pixels), offsets {red,green,blue: [X,Y]} (whole pixels each channel is\n"
    "    moved right and down to lie on the reference at the output's centre),\n"
    "    transform {channel: {matrix [[a,b,c],[d,e,f]]}} (output pixel (x,y) shows\n"
    "    channel pixel (ax+by+c, dx+ey+f); with the local model also field\n"
    "    {nodes, origin, step, displacement}: node (i,j) at output pixel origin +\n"
    "    (i step X, j step Y), added bilinearly between nodes), residual\n"
    "    {p50,p95,max} (pixels of shift left at the tiles used, measured after\n"
    "    registering; the worse channel's), tiles {used,tried}, suspect (true: do\n"
    "    not trust it without a look) and why [reasons];\n"
    "  window: input, output, reference, radius, frame [X,Y,W,H], size [W,H],\n"
    "    offsets {red,green,blue: [X,Y]} and confidence {channel: {correlation,\n"
    "    margin, on_border, peak}};\n"
    "  or input and error.\n"
    "With --log, --previews or --report each line also holds previews {thumbnail,\n"
    "  after {place: file}, before {place: file}, residual}, source [{path, bytes,\n"
    "  modified_ns, hash}] (the input files), output_file {the same} (the output\n"
    "  as written), options, seconds and finished (UTC, ISO 8601).\n"
    "\n"
    "Exit status: 0 when every input succeeded, 1 when any failed (the others are\n"
    "still done) or standard output was closed, 2 for a usage error; 130 or 143\n"
    "when interrupted (no half-written file is left).";

// Being noreturn, it lets callers write "if (!x) refuse(...)" and use *x on the next line.
[[noreturn]] void refuse(const std::string& text) { throw usage_error{text}; }

// An option that was not given yields an empty string, as no option here declares a default; where
// a given but empty value matters, callers ask isSet as well. If an option is repeated, the last
// value is the one returned.
std::string text_of(const QCommandLineParser& p, const QString& name) { return p.value(name).toStdString(); }

// Which pictures: colour files, plates, or three single-channel files.
void read_inputs(const QCommandLineParser& p, job& j)
{
    for (const QString& f : p.positionalArguments()) j.inputs.push_back(f.toStdString());
    // One of the three is enough to choose this mode, so that a forgotten file is reported as such
    // and not as a missing INPUT.
    const bool separate = p.isSet("red") || p.isSet("green") || p.isSet("blue");
    if (p.isSet("plate") && separate) refuse("--plate and --red/--green/--blue exclude each other");
    if (separate) {
        if (!p.isSet("red") || !p.isSet("green") || !p.isSet("blue"))
            refuse("--red, --green and --blue go together: name all three files");
        if (!j.inputs.empty()) refuse("no INPUT goes with --red, --green and --blue");
        j.kind = input_kind::separate;
        // The channel names serve as the option names here, so the two have to stay the same.
        for (const channel c : all_channels) j.separate_files[c] = text_of(p, channel_name(c));
    } else {
        if (j.inputs.empty()) refuse("no INPUT given");
        // Without --plate the kind keeps the job's initial value.
        if (p.isSet("plate")) j.kind = input_kind::plate;
    }
    if (p.isSet("page")) {
        const auto page = parse_integers(text_of(p, "page"), 1);
        // The test for a failed parse comes first, since the second half reads the parsed number.
        // Page 0 is valid; only negative numbers are refused.
        if (!page || (*page)[0] < 0) refuse("--page takes a page number from 0, not '" + text_of(p, "page") + "'");
        j.page = (*page)[0];
    }
    j.pages = p.isSet("pages");
    // Relies on the kind set above, so it cannot move before the choice of inputs.
    if (j.pages && j.kind != input_kind::plate) refuse("--pages goes with --plate");
    if (j.pages && j.page) refuse("--pages and --page exclude each other");
    if (p.isSet("max-pixels")) {
        const auto count = parse_integers(text_of(p, "max-pixels"), 1);
        if (!count || (*count)[0] < 1)
            refuse("--max-pixels takes a number of megapixels above 0, not '" + text_of(p, "max-pixels") + "'");
        // Widened before multiplying: 3000 megapixels are 3000000000 pixels, more than 32 bits
        // with a sign can hold.
        j.max_pixels = std::int64_t{(*count)[0]} * 1000000;
    }
    if (p.isSet("order")) {
        // Only a plate has frames in an order to name; without the option the job keeps its own
        // default order.
        if (j.kind != input_kind::plate) refuse("--order goes with --plate");
        const auto order = parse_order(text_of(p, "order"));
        if (!order) refuse("--order takes a permutation of r, g and b, such as bgr, not '" + text_of(p, "order") + "'");
        j.plate_order = *order;
    }
}

// The plate engine's settings, and the window search's, each refused with the other.
void read_method(const QCommandLineParser& p, job& j)
{
    if (p.isSet("method")) {
        const std::string m = text_of(p, "method");
        // The value register assigns nothing and leaves the job's initial method, exactly as if
        // the option had not been given.
        if (m == "window")
            j.method = search_method::window;
        else if (m != "register")
            refuse("--method takes register or window, not '" + m + "'");
    }
    // An option of the other method is refused instead of being silently ignored. The check needs
    // the final method, so it follows the reading of --method, and it looks at whether an option
    // was given, not at its value.
    if (j.method == search_method::whole_frame) {
        for (const char* window_only : {"radius", "frame", "refine"})
            if (p.isSet(window_only))
                refuse(std::string("--") + window_only + " goes with --method window (the window's search)");
    } else {
        for (const char* engine_only : {"model", "max-shift", "integer"})
            if (p.isSet(engine_only)) refuse(std::string("--") + engine_only + " goes with --method register");
    }
    if (p.isSet("model")) {
        const std::string m = text_of(p, "model");
        // The value auto leaves the model unset, the same as giving no --model, and so it never
        // reaches the lookup of names.
        if (m != "auto") {
            j.model = reg::model_named(m);
            if (!j.model) refuse("--model takes auto, translation, similarity, affine or local, not '" + m + "'");
        }
    }
    if (p.isSet("max-shift")) {
        const auto percent = parse_integers(text_of(p, "max-shift"), 1);
        // Both ends are allowed: 1 and 45 pass, 0 and 46 are refused.
        if (!percent || (*percent)[0] < 1 || (*percent)[0] > 45)
            refuse("--max-shift takes a whole percentage from 1 to 45, not '" + text_of(p, "max-shift") + "'");
        // From percent to a fraction: 15 becomes 0.15. The divisor is a double because a
        // whole-number division would give 0 for each allowed value.
        j.max_shift = (*percent)[0] / 100.0;
    }
    j.integer = p.isSet("integer");
    // Must follow the reading of --model. With --model auto no model is set, so it passes here and
    // becomes a translation below.
    if (j.integer && j.model && *j.model != reg::model_kind::translation)
        refuse("--integer keeps whole-pixel translations: it goes with --model translation only");
    // Set only after the check above, which would otherwise compare the model with itself.
    if (j.integer) j.model = reg::model_kind::translation;
}

// How to search, or the offsets that replace the search.
void read_search(const QCommandLineParser& p, job& j)
{
    j.refine = p.isSet("refine");
    // Tested before read_method, so that --refine with --offsets gets this message and not the one
    // about --method window.
    if (j.refine && p.isSet("offsets")) refuse("--refine goes with a search, not with --offsets");
    read_method(p, j);
    if (p.isSet("reference")) {
        // An unknown letter gives an empty result and is refused; without the option the job's own
        // reference stays.
        const auto c = parse_channel(text_of(p, "reference"));
        if (!c) refuse("--reference takes r, g or b, not '" + text_of(p, "reference") + "'");
        j.reference = *c;
    }
    if (p.isSet("radius")) {
        // Only text that is no whole number is refused. A number that is too small is accepted and
        // raised: 3 becomes 8, the least named in the option's help.
        const auto r = parse_integers(text_of(p, "radius"), 1);
        if (!r) refuse("--radius takes a whole number, not '" + text_of(p, "radius") + "'");
        j.radius = std::max((*r)[0], least_radius);  // raised to the least, as the window raises it
    }
    if (p.isSet("frame")) {
        // The result is stored first and then tested, so an unreadable rectangle ends here and
        // never reaches the search as "no frame given".
        j.frame = parse_frame(text_of(p, "frame"));
        if (!j.frame) refuse("--frame takes X,Y,W,H, four whole numbers with W and H above 0");
    }
    if (p.isSet("offsets")) {
        j.offsets = parse_offsets(text_of(p, "offsets"));
        if (!j.offsets) refuse("--offsets takes RX,RY,GX,GY,BX,BY, six whole numbers");
        // --radius and --frame need no entry in this list: read_method has already refused them
        // without --method window, and with it this loop refuses the method. --reference is still
        // allowed beside --offsets.
        for (const char* search_only : {"method", "model", "max-shift", "integer"})
            if (p.isSet(search_only))
                refuse(std::string("--") + search_only + " goes with a search, not with --offsets");
    }
}

// A folder named by an option: made when missing (its parent must exist).
std::string folder_of(const QCommandLineParser& p, const char* option)
{
    const std::string folder = text_of(p, option);
    // An explicitly empty value, as from an unset shell variable, is caught here with a message of
    // its own.
    if (folder.empty()) refuse(std::string("--") + option + " takes a folder");
    // An existing folder is accepted as it is, and making one is tried only otherwise. This acts
    // on the disk while the options are still being read, so the folder is there before any input
    // is opened.
    if (!is_folder(folder) && !make_folder(folder))
        refuse(std::string("--") + option + " names no folder and none can be made there: " + folder);
    return folder;
}

// Previews, the log, the HTML report.
void read_batch(const QCommandLineParser& p, job& j)
{
    if (p.isSet("previews")) j.previews = folder_of(p, "previews");
    // Empty both when --log is absent and when its value is empty; the next line tells the two
    // apart.
    j.log = text_of(p, "log");
    if (p.isSet("log") && j.log.empty()) refuse("--log takes a file");
    j.skip_done = p.isSet("skip-done");
    // Both conditions read fields of the job, not the options, so j.log has to be filled above and
    // j.output by read_output before it calls this function.
    if (j.skip_done && j.log.empty()) refuse("--skip-done needs --log FILE: the log records what is done");
    if (j.skip_done && j.output.empty()) refuse("--skip-done needs -o: an input is done when its output is written");
    if (p.isSet("report")) j.report = folder_of(p, "report");
}

// Where the outputs go, and what is said.
void read_output(const QCommandLineParser& p, job& j)
{
    j.json = p.isSet("json");
    j.quiet = p.isSet("quiet");
    j.timing = p.isSet("timing");
    // Set before read_batch is called below, which needs it to judge --skip-done.
    j.output = text_of(p, "output");
    if (p.isSet("output") && j.output.empty()) refuse("-o takes a path");
    // True only for a folder that already exists. Unlike the folders for previews and the report,
    // this one is not made, so a path that is not there counts as a file name.
    j.output_is_folder = !j.output.empty() && is_folder(j.output);
    if (p.isSet("format")) {
        j.format = text_of(p, "format");
        // The lookup expects an extension with its dot, so "png" is asked as ".png"; an empty
        // answer means the format is unknown.
        if (imageio::format_of_extension("." + j.format).empty())
            refuse("--format takes png, tif, tiff, bmp, jpg, jpeg, jp2 or fits");
        // With a single output file two formats could contradict each other, as in -o a.png
        // --format jpg, so only a folder accepts the option.
        if (!j.output_is_folder) refuse("--format goes with -o naming a folder; a file's extension gives its format");
    }
    read_batch(p, j);
    // Three single-channel files make one input although j.inputs is empty in that case, so a
    // plain file name is enough for their output.
    const std::size_t count = j.kind == input_kind::separate ? 1 : j.inputs.size();
    // Two pictures with -o out.png are refused, since both would go to the same file. Without -o
    // the number of inputs does not matter.
    if (count > 1 && !j.output.empty() && !j.output_is_folder)
        refuse("with several inputs, -o must name an existing folder");
}

}  // namespace

// Has to run before the command line is parsed. The names given here are the strings the read
// functions pass to isSet and value, so a renamed option has to be changed in both places,
// including the lists of options that exclude each other.
void add_options(QCommandLineParser& p)
{
    p.setApplicationDescription(description);
    p.addHelpOption();
    p.addVersionOption();
    // This only words the help text. Qt does not enforce positional arguments, so read_inputs
    // checks whether any were given.
    p.addPositionalArgument("INPUT", "Picture files: colour pictures, or plates with --plate.", "[INPUT...]");
    // An entry with a third string, the name of its value, takes an argument; one without it is a
    // plain flag, read with isSet alone. A nested pair of names gives a short and a long form of
    // the same option.
    p.addOptions({
        {"plate", "Each INPUT holds three frames stacked top to bottom (height / 3 rows each), read as grey."},
        {"order",
         "The plate's frames top to bottom (or with --pages its pages first to last): a permutation of r, g, b "
         "(default bgr).",
         "ORDER"},
        {"pages", "With --plate: each INPUT holds the three frames as three pages (a multi-page TIFF)."},
        {"page", "Read this page of a multi-page file, 0 the first (a file of several pages is refused without it).",
         "N"},
        {"max-pixels",
         "Refuse a picture whose header claims more than N megapixels per channel, before reading it "
         "(default 1073.7: 2^30 pixels, a gigapixel).",
         "N"},
        {"red", "With --green and --blue, no INPUT: three single-channel files make one input.", "FILE"},
        {"green", "The green channel's file.", "FILE"},
        {"blue", "The blue channel's file.", "FILE"},
        {"reference", "The channel the others are registered to: r, g or b (default g).", "CHANNEL"},
        {"method",
         "register (default): the whole usable area of each frame, sub-pixel, with a model per channel; "
         "window: the window's exact integer search for a pattern cut from a frame.",
         "METHOD"},
        {"model",
         "With --method register: translation, similarity (rotation and scale), affine, local (affine plus a "
         "smooth field, for warped emulsion) or auto (default: the simplest whose residual is not "
         "significantly worse).",
         "MODEL"},
        {"max-shift", "With --method register: the largest shift searched, in % of the frame's size (default 15).",
         "PERCENT"},
        {"integer",
         "With --method register: whole-pixel translations only, so that no sample is resampled (implies "
         "--model translation)."},
        {"radius",
         "With --method window: the pattern radius, as in the window: offsets from -N to N - 1 are tried each way; "
         "below 8 it is "
         "raised to 8 (default: the larger of 8 and 5 % of a frame's shorter side).",
         "N"},
        {"frame", "With --method window: the pattern rectangle in frame pixels (default: the middle fifth each way).",
         "X,Y,W,H"},
        {"offsets", "Apply these offsets (as the window's), no search.", "RX,RY,GX,GY,BX,BY"},
        {"refine",
         "With --method window: take each offset where the pattern's correlation peaks, climbing from the window's "
         "best score: "
         "better on smooth (upscaled, unsharp) scans, where the score's peak can lie a pixel or two beside it. "
         "The offsets then differ from the window's."},
        {{"o", "output"},
         "With one input the output file, with several an existing folder (outputs named after the inputs). "
         "The format follows the extension: .png, .tif/.tiff, .jp2 (lossless), .fits, .bmp, .jpg. The input's "
         "depth is kept: 16-bit inputs give 16-bit PNG, TIFF, JPEG 2000 and FITS, float inputs float TIFF and "
         "FITS; JPEG and BMP are always 8-bit. ICC profile, resolution and EXIF/XMP are carried over where the "
         "format holds them. Without it nothing is written.",
         "PATH"},
        {"format",
         "Outputs into a folder in this format: png, tif, jp2, fits, bmp or jpg (default: the input's, else png).",
         "FORMAT"},
        {"json", "One JSON object per input on standard output."},
        {{"q", "quiet"}, "No progress on standard error."},
        {"timing", "The time each input took to read, search and write, on standard error."},
        {"previews",
         "Write small PNG pictures of each result into this folder (made when missing): a thumbnail (512 px), "
         "256 px crops of the output's corners and centre after and before alignment, and the residual at each "
         "tile; the JSON line names them.",
         "DIR"},
        {"log",
         "Append each input's JSON line to this file once its output and previews are complete (with the "
         "input's size, modification time and hash, and the options), one run at a time per file.",
         "FILE"},
        {"skip-done",
         "With --log and -o: skip an input whose last line in the log records the same input file and options, "
         "and its output (unchanged since) and previews still there; its line is repeated on standard output. A "
         "batch interrupted and started again with the same command carries on."},
        {"report",
         "Write an HTML report of the run into this folder (made when missing): DIR/index.html, for checking a "
         "batch by eye (with --previews, its pictures).",
         "DIR"},
        {"from",
         "With --report: build the report from these JSON-lines logs (each --from and every other argument), "
         "made by --log or --json in other runs, instead of aligning anything; an input's line finished last "
         "counts.",
         "LOG"},
    });
}

// --report DIR --from LOG...: only the report is built.
job report_job_of(const QCommandLineParser& p)
{
    job j;
    // Reached only when --from was given, so the one thing left to require is a place for the
    // report.
    if (!p.isSet("report")) refuse("--from goes with --report DIR");
    // Works from a list of what is allowed, so an option added later is refused here until it is
    // named. Qt reports the names as they were typed, which is why both q and quiet appear.
    for (const QString& name : p.optionNames())
        if (name != "report" && name != "from" && name != "q" && name != "quiet")
            refuse((name.size() == 1 ? "-" : "--") + name.toStdString() +
                   " does not go with --from (which only builds a report)");
    j.report = folder_of(p, "report");
    // Plain arguments count as logs too, so --from a.jsonl b.jsonl reads both, as happens when a
    // shell expands a pattern after --from. Values of --from come first, then the plain arguments,
    // each group in the order given.
    for (const QString& f : p.values("from") + p.positionalArguments()) j.report_from.push_back(f.toStdString());
    j.quiet = p.isSet("quiet");
    return j;
}

// The parser must already have parsed the command line. The job is returned only when each check
// has passed; otherwise usage_error leaves from here.
job job_of(const QCommandLineParser& p)
{
    // Decided before anything else, because read_inputs would take the plain arguments, here the
    // names of logs, for pictures.
    if (p.isSet("from")) return report_job_of(p);
    job j;
    // Comes first since read_output counts the inputs and looks at their kind to decide whether -o
    // may name a single file.
    read_inputs(p, j);
    read_search(p, j);
    read_output(p, j);
    return j;
}

}  // namespace zorv::cli
