#!/usr/bin/env python3
"""The figures the README and docs/ give that a machine can reproduce, each printed as one line,
"KEY VALUE", under a key that stays the same, so that the docs can say where a figure comes from.

  scripts/figures.py [OPTIONS] [KEY...]        the figures whose keys begin with a KEY (all of
                                               them without one)
  scripts/figures.py [OPTIONS] --check KEY...  those of docs/figures.json whose keys begin with a
                                               KEY, measured and compared with the figure there,
                                               each within its stated spread ("within", an
                                               amount or a percentage; none: exactly)
  scripts/figures.py --quoted                  every figure's "text" in docs/figures.json is in the
                                               README or a page of docs/, as the docs quote it

The keys and what each group measures (a group is measured only when a key asks for it):
  viewer.*    one headless run of the viewer (VGA_KEYS=Enter) with a screenshot, a trace and a
              recording: the files' SHA-256, the trace's lines and bytes, the recording's bytes,
              frames and modelled length, read from the GIF's own blocks
  page.*      the web page's module (vga_programs.wasm): its bytes, and gzip -9's
  packages.*  the Debian packages each step of a first run installs, and what they download, on
              a fresh Debian 12 (debootstrap's minbase), worked out by apt-get from this
              machine's package lists without installing anything: getting the source (the
              README's apt-get install git ca-certificates, with recommends), then
              scripts/install-deps.sh's groups after it (build; quick, web and test, each after
              build); and the npm packages of the browser tests' lock file
  tests.*     the tests each configured preset has (ctest -N)
  commands.*  the last run of each quiet command (build/logs/<command>.txt): its time, its
              summary line, and each stage's time and counts
  installs.*  what scripts/install-deps.sh installed, by group, as build/logs/apt.log has it
  bench.*     scripts/run-benchmarks.sh's figures (build/benchmarks/): each median, and the
              ratios that carry from one machine to another
Options give where the inputs are; the defaults are the source tree's build/:
  --viewer PATH (build/release/mandelbrot/mandelbrot), --page DIR (build/web),
  --benchmarks DIR (build/benchmarks), --logs DIR (build/logs).
A group whose input is missing prints one line saying so. --check fails (status 1) on a figure
outside its spread or a key the measuring does not give; where a group's input is missing it
says so and ends with status 77 (a skipped test for ctest), unless something failed."""
import argparse
import hashlib
import json
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
FIGURES = os.path.join(SOURCE, "docs", "figures.json")


class Missing(Exception):
    """A group's input is not there: the message says what and what makes it."""


# ---- viewer.*: one headless run ------------------------------------------------------------------
def gif_frames(data):
    """The frames of an animated GIF and their delays' sum in hundredths of a second, from its
    blocks: image descriptors counted, graphic control extensions' delays added."""
    if data[:6] not in (b"GIF87a", b"GIF89a"):
        raise ValueError("not a GIF")
    width, height, flags = struct.unpack_from("<HHB", data, 6)
    position = 13 + (3 * (2 << (flags & 7)) if flags & 0x80 else 0)

    def after_sub_blocks(at):
        while data[at] != 0:
            at += data[at] + 1
        return at + 1

    frames = delay = 0
    while True:
        introducer = data[position]
        position += 1
        if introducer == 0x3B:
            return width, height, frames, delay
        if introducer == 0x21:
            if data[position] == 0xF9:
                delay += struct.unpack_from("<H", data, position + 3)[0]
            position = after_sub_blocks(position + 1)
        elif introducer == 0x2C:
            frames += 1
            local = data[position + 8]
            position += 9 + (3 * (2 << (local & 7)) if local & 0x80 else 0)
            position = after_sub_blocks(position + 1)  # after the LZW code size
        else:
            raise ValueError(f"block {introducer:#04x} at byte {position - 1}")


def sha256(path):
    digest = hashlib.sha256()
    with open(path, "rb") as file:
        for block in iter(lambda: file.read(1 << 20), b""):
            digest.update(block)
    return digest.hexdigest()


def viewer_figures(options):
    viewer = options.viewer
    if not os.access(viewer, os.X_OK):
        raise Missing(f"no viewer at {viewer} (scripts/run-tests.sh quick builds it)")
    with tempfile.TemporaryDirectory() as work:
        shot, trace, record = (os.path.join(work, name)
                               for name in ("viewer.png", "viewer.trace", "viewer.gif"))
        settings = {"VGA_DISPLAY": "headless", "VGA_KEYS": "Enter", "VGA_SCREENSHOT": shot,
                    "VGA_TRACE": trace, "VGA_RECORD": record}
        run = subprocess.run([viewer], env={**os.environ, **settings}, cwd=work,
                             capture_output=True, text=True, check=False)
        if run.returncode != 0:
            raise RuntimeError(f"{viewer} ended with status {run.returncode}"
                               + (f": {run.stderr.strip()}" if run.stderr.strip() else ""))
        with open(trace, "rb") as file:
            lines = sum(block.count(b"\n") for block in iter(lambda: file.read(1 << 20), b""))
        with open(record, "rb") as file:
            gif = file.read()
        width, height, frames, delay = gif_frames(gif)
        return {
            "viewer.screenshot.sha256": sha256(shot),
            "viewer.trace.sha256": sha256(trace),
            "viewer.trace.lines": lines,
            "viewer.trace.bytes": os.path.getsize(trace),
            "viewer.recording.bytes": len(gif),
            "viewer.recording.frames": frames,
            "viewer.recording.seconds": delay / 100,
            "viewer.recording.screen": f"{width}x{height}",
        }


# ---- page.*: the web page's module ---------------------------------------------------------------
def page_figures(options):
    module = os.path.join(options.page, "vga_programs.wasm")
    if not os.path.isfile(module):
        raise Missing(f"no page's module at {module} (scripts/build-web.sh builds it)")
    packed = subprocess.run(["gzip", "-9", "-n", "-c", module], capture_output=True,
                            check=True).stdout
    return {"page.module.bytes": os.path.getsize(module), "page.module.gzip_bytes": len(packed)}


# ---- packages.*: a first run's Debian packages, worked out by apt-get ----------------------------
def apt_get(status, archives, arguments):
    """apt-get on the package lists of this machine, with `status` as the installed packages'
    list and an empty download directory, taking no lock: it changes nothing."""
    command = ["apt-get", "-qq", "-o", f"Dir::State::status={status}",
               "-o", f"Dir::Cache::archives={archives}", "-o", "Debug::NoLocking=1",
               "-o", "Dir::Cache::pkgcache=", "-o", "Dir::Cache::srcpkgcache=", *arguments]
    run = subprocess.run(command, capture_output=True, text=True, check=False)
    if run.returncode != 0:
        raise RuntimeError(f"apt-get {' '.join(arguments[:3])} ...: {run.stderr.strip()}")
    return run.stdout


class FreshDebian:
    """The packages of a Debian root as debootstrap --variant=minbase makes it (the packages of
    priority required, apt, and usr-is-merged for the merged /usr), and what installing more on
    it would add: apt-get --print-uris lists each package it would fetch, with its size."""

    def __init__(self, work):
        if not shutil.which("apt-get"):
            raise Missing("no apt-get here: the figures are of a Debian system's packages")
        self.status = os.path.join(work, "status")
        self.archives = os.path.join(work, "archives")
        os.makedirs(os.path.join(self.archives, "partial"))
        available = subprocess.run(["apt-cache", "dumpavail"], capture_output=True, text=True,
                                   check=True).stdout
        required = sorted(set(re.findall(r"^Package: (\S+)\n(?:.+\n)*?Priority: required$",
                                         available, re.M)))
        if not required:
            raise Missing("no Debian package lists here (apt-get update fetches them)")
        self.base, _ = self.added({}, required + ["apt", "usr-is-merged"], recommends=False)

    def added(self, installed, packages, recommends):
        """The packages installing `packages` on `installed` would add, name -> version, and the
        bytes it would download."""
        with open(self.status, "w", encoding="utf-8") as status:
            status.write(self.records(installed))
        flags = [] if recommends else ["--no-install-recommends"]
        listing = apt_get(self.status, self.archives, ["--print-uris", *flags, "install",
                                                       *packages])
        added, download = {}, 0
        for name, version, size in re.findall(r"^'[^']*' ([^_\s]+)_([^_\s]+)_\S+\.deb (\d+) ",
                                              listing, re.M):
            added[name] = version.replace("%3a", ":")
            download += int(size)
        return added, download

    @staticmethod
    def records(packages):
        """The installed packages' list as dpkg keeps it: each package's record, installed."""
        if not packages:
            return ""
        shown = subprocess.run(["apt-cache", "show", *(f"{name}={version}" for name, version
                                                      in packages.items())],
                               capture_output=True, text=True, check=True).stdout
        return "".join(re.sub(r"^(Package: .*)$", r"\1\nStatus: install ok installed", record,
                              count=1, flags=re.M) + "\n\n"
                       for record in shown.strip().split("\n\n"))


def group_packages(group):
    listed = subprocess.run([os.path.join(SOURCE, "scripts", "install-deps.sh"), "--list", group],
                            capture_output=True, text=True, check=True).stdout
    return listed.split()


def packages_figures(_options):
    figures = {}
    with tempfile.TemporaryDirectory() as work:
        debian = FreshDebian(work)

        def step(key, installed, packages, recommends=False):
            added, download = debian.added(installed, packages, recommends)
            figures[f"packages.{key}.count"] = len(added)
            figures[f"packages.{key}.download_mb"] = round(download / 1e6, 1)
            return {**installed, **added}

        source = step("source", debian.base, ["git", "ca-certificates"], recommends=True)
        build = step("build", source, group_packages("build"))
        for group in ("quick", "web", "test"):
            step(group, build, group_packages(group))
    with open(os.path.join(SOURCE, "tests", "web", "package-lock.json"), encoding="utf-8") as lock:
        figures["packages.npm.count"] = sum(1 for path in json.load(lock)["packages"]
                                            if path.startswith("node_modules/"))
    return figures


# ---- tests.*: the tests of each configured preset ------------------------------------------------
def tests_figures(_options):
    figures = {}
    for preset, directory in (("release", "build/release"), ("web", "build/web-cmake"),
                              ("consumer", "build/release")):
        if not os.path.isfile(os.path.join(SOURCE, directory, "CTestTestfile.cmake")):
            continue
        listing = subprocess.run(["ctest", "--preset", preset, "-N"], cwd=SOURCE,
                                 capture_output=True, text=True, check=True).stdout
        figures[f"tests.{preset}.count"] = int(re.search(r"Total Tests: (\d+)", listing)[1])
    if not figures:
        raise Missing("no preset is configured (scripts/run-tests.sh quick configures release)")
    return figures


# ---- commands.*: the quiet commands' last runs ---------------------------------------------------
STAGE_LINE = re.compile(r"^(.{22}) (\S*)\s+(\d+) s(?:   (.*))?$")


def commands_figures(options):
    figures = {}
    names = sorted(name[:-4] for name in os.listdir(options.logs) if name.endswith(".txt")) \
        if os.path.isdir(options.logs) else []
    for name in names:
        with open(os.path.join(options.logs, name + ".txt"), encoding="utf-8") as transcript:
            lines = transcript.read().splitlines()
        for line in lines:
            match = STAGE_LINE.match(line)
            if match:
                stage = match[1].strip().replace(" ", "_")
                if stage == "all_stages":
                    figures[f"commands.{name}.seconds"] = int(match[3])
                    continue
                figures[f"commands.{name}.{stage}.seconds"] = int(match[3])
                counts = re.match(r"(\d+) passed, (\d+) failed(?:, (\d+) skipped)?", match[4] or "")
                if counts:
                    figures[f"commands.{name}.{stage}.passed"] = int(counts[1])
            elif re.fullmatch(r"\d+ passed, \d+ failed(, \d+ skipped)?", line):
                figures[f"commands.{name}.summary"] = line
    if not figures:
        raise Missing(f"no command has run yet (their lines are kept in {options.logs})")
    return figures


# ---- installs.*: what install-deps.sh installed --------------------------------------------------
def installs_figures(options):
    log = os.path.join(options.logs, "apt.log")
    if not os.path.isfile(log):
        raise Missing(f"nothing installed yet ({log} is where install-deps.sh records it)")
    figures = {}
    with open(log, encoding="utf-8", errors="replace") as file:
        text = file.read()
    for section in re.split(r"^== [^\n]*: group (?=\S+: apt-get update$)", text, flags=re.M)[1:]:
        group = section.split(":", 1)[0]
        added = re.search(r"(\d+) newly installed", section)
        download = re.search(r"^Need to get ([\d.,]+) ([kMG]?B)", section, re.M)
        done = re.search(rf"^== group {re.escape(group)}: (\d+) packages in (\d+) s$", section, re.M)
        if added:
            figures[f"installs.{group}.count"] = int(added[1])
        if download:
            scale = {"B": 1e-6, "kB": 1e-3, "MB": 1, "GB": 1e3}[download[2]]
            figures[f"installs.{group}.download_mb"] = round(
                float(download[1].replace(",", "")) * scale, 1)
        if done:
            figures[f"installs.{group}.seconds"] = int(done[2])
    if not figures:
        raise Missing(f"{log} records no install by group")
    return figures


# ---- bench.*: scripts/run-benchmarks.sh's figures ------------------------------------------------
UNITS = {"ns": 1e-6, "us": 1e-3, "ms": 1, "s": 1e3}


def bench_figures(options):
    medians = {}
    for name in ("library_bench", "mandelbrot_bench"):
        path = os.path.join(options.benchmarks, name + ".json")
        if not os.path.isfile(path):
            raise Missing(f"no {path} (scripts/run-benchmarks.sh measures)")
        with open(path, encoding="utf-8") as file:
            for run in json.load(file)["benchmarks"]:
                if run.get("aggregate_name") == "median":
                    medians[run["run_name"]] = run["real_time"] * UNITS[run["time_unit"]]
    runs = {}
    with open(os.path.join(options.benchmarks, "runs.txt"), encoding="utf-8") as file:
        for line in file:
            key, value = line.split()
            runs[key] = float(value)

    figures = {f"bench.{name}.ms": round(ms, 4) for name, ms in sorted(medians.items())}
    figures.update({f"bench.{key}": value for key, value in sorted(runs.items())})

    def ratio(key, numerator, denominator):
        if numerator is not None and denominator:
            figures[f"bench.{key}"] = round(numerator / denominator, 2)

    for name in sorted(medians):
        if name + "_PixelBuffer" in medians:
            ratio(f"{name}.vs_pixel_buffer", medians[name], medians[name + "_PixelBuffer"])
    ratio("counts_avx2.vs_speed_of_light", medians.get("BM_PictureCounts/avx2"),
          medians.get("BM_PictureCountsInexactFloat8x4"))
    ratio("counts_portable.vs_x87", medians.get("BM_PictureCountsPlainScalar<mandelbrot::Portable>"),
          medians.get("BM_PictureCountsPlainScalar<mandelbrot::X87>"))
    for key in ("traced", "traced_null", "recorded", "startup"):
        ratio(f"run.{key}.vs_plain", runs.get(f"run.{key}"), runs.get("run.plain"))
    ratio("memory.recorded.vs_plain", runs.get("memory.recorded"), runs.get("memory.plain"))
    return figures


GROUPS = {"viewer": viewer_figures, "page": page_figures, "packages": packages_figures,
          "tests": tests_figures, "commands": commands_figures, "installs": installs_figures,
          "bench": bench_figures}


def measure(prefixes, options):
    """The figures of every group a prefix reaches, and a line for each group that could not
    be measured."""
    figures, missing = {}, []
    for group, figures_of in GROUPS.items():
        if prefixes and not any(group.startswith(p) or p.startswith(group) for p in prefixes):
            continue
        try:
            measured = figures_of(options)
        except Missing as why:
            missing.append(f"{group}.*: not measured: {why}")
            continue
        figures.update({key: value for key, value in measured.items()
                        if not prefixes or any(key.startswith(p) for p in prefixes)})
    return figures, missing


def documented():
    with open(FIGURES, encoding="utf-8") as file:
        return json.load(file)["figures"]


def spread(entry):
    """The amount a measured figure may differ from the documented one."""
    within = entry.get("within", 0)
    if isinstance(within, str) and within.endswith("%"):
        return abs(entry["value"]) * float(within[:-1]) / 100
    return within


def check(prefixes, options):
    figures = documented()
    wanted = {key: entry for key, entry in figures.items()
              if any(key.startswith(p) for p in prefixes)}
    if not wanted:
        print(f"figures: {FIGURES} documents no figure under {' '.join(prefixes)}")
        return 1
    measured, missing = measure(sorted(wanted), options)
    failures = 0
    for key, entry in wanted.items():
        if key not in measured:
            if not any(line.startswith(key.split(".")[0] + ".*") for line in missing):
                print(f"{key}: not measured: no such figure")
                failures += 1
            continue
        value, expected = measured[key], entry["value"]
        if isinstance(expected, str) or isinstance(value, str):
            good = value == expected
            stated = f"{expected}"
        else:
            good = abs(value - expected) <= spread(entry)
            stated = f"{expected}" + (f" within {entry['within']}" if entry.get("within") else "")
        print(f"{key} {value}: {'as' if good else 'NOT as'} documented ({stated})")
        failures += not good
    if failures:
        print("\n".join(missing))
        print(f"figures: {failures} differ from {os.path.relpath(FIGURES, SOURCE)}; measured "
              "where they moved on purpose, the README, docs/ and the file change together")
        return 1
    if missing:
        # As GoogleTest says it, so that the test command shows the reason with the skip.
        print("figures: Skipped")
        print("; ".join(missing))
        return 77
    return 0


def quoted():
    """Each figure's text, as the docs quote it, is in the README or a page of docs/."""
    pages = [os.path.join(SOURCE, "README.md")]
    docs = os.path.join(SOURCE, "docs")
    pages += [os.path.join(docs, name) for name in sorted(os.listdir(docs)) if name.endswith(".md")]
    text = ""
    for page in pages:
        with open(page, encoding="utf-8") as file:
            text += re.sub(r"\s+", " ", file.read()) + "\n"
    failures = 0
    for key, entry in documented().items():
        if "text" in entry and re.sub(r"\s+", " ", entry["text"]) not in text:
            print(f"{key}: the docs do not say '{entry['text']}' ({entry['value']})")
            failures += 1
    print(f"figures: {failures} of the quoted figures missing from the README and docs/"
          if failures else "figures: every quoted figure is in the README or docs/")
    return 1 if failures else 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0],
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("keys", nargs="*", metavar="KEY")
    parser.add_argument("--check", action="store_true")
    parser.add_argument("--quoted", action="store_true")
    build = os.path.join(SOURCE, "build")
    parser.add_argument("--viewer", default=os.path.join(build, "release", "mandelbrot", "mandelbrot"))
    parser.add_argument("--page", default=os.path.join(build, "web"))
    parser.add_argument("--benchmarks", default=os.path.join(build, "benchmarks"))
    parser.add_argument("--logs", default=os.path.join(build, "logs"))
    options = parser.parse_intermixed_args()
    if options.quoted:
        return quoted()
    if options.check:
        if not options.keys:
            parser.error("--check takes the keys to check")
        return check(options.keys, options)
    figures, missing = measure(options.keys, options)
    for key, value in figures.items():
        print(f"{key} {value}")
    for line in missing:
        print(line)
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except (RuntimeError, ValueError, OSError, subprocess.CalledProcessError) as error:
        sys.exit(f"figures: {error}")
