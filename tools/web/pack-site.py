#!/usr/bin/env python3
"""Packs the game's files for the web page into downloads of their own.

    pack-site.py RESOURCES FONTS SITE [--cache FOLDER]

What the title needs (and the stories' text, the sound effects and the
things the item list shows) is the first download; each chapter's pictures
and music come in a download of their own, in the order of the chapter list,
each file in the first chapter that uses it; what no chapter names comes
last (the fonts: see EARLY_FONT). The page fetches the first before the game starts and the others in
the background after it, a chapter's download put first when the game is
about to open it (tools/web/page-runtime.js).

Pictures go to the page as WebP (a tenth of the PNG's size at a quality the
eye and the browser test's comparison cannot tell from it); the files keep
their names up to the extension, which the game's resource lookup tries in
order. A download is one file: the files one after another, their places
listed in SITE/packages.json, and its name carries a digest of what is in
it, so a host may keep it for ever and a new build never meets an old copy.

Writes SITE/*.pack and SITE/packages.json; prints nothing but errors.
"""
import argparse
import concurrent.futures
import csv
import hashlib
import json
import os
import re
import shutil
import subprocess
import sys

# Left out of the page: what only the writers' tool and the samples read,
# and the fonts' character lists.
LEFT_OUT = ("Samples/", "Data/SpeakerTable.json")
LEFT_OUT_FONTS = ("characters.txt", "bold-characters.txt", "early-characters.txt")
# The fonts: with an early regular subset (what the title, the data and the
# first chapter show) the first download carries it, and the whole regular
# subset comes in a download of its own right after the first chapter's,
# which every later chapter waits for (engine::FontLibrary draws from the
# early one until the whole one is there).
EARLY_FONT = "GameFont-Regular-Early.otf"
LATE_FONT = "GameFont-Regular.otf"
FONTS_GROUP = "fonts"
# What the title needs before its first frame, as resource paths (a folder
# ends in '/'): its picture, the frames its buttons are drawn in, the data
# and settings, the stories' text (small, and read before a chapter's
# pictures are asked for) and the sounds of its buttons.
FIRST = ("Title/", "Ui/", "Data/", "Settings/", "NovelData/", "SE/ClickYes", "SE/ClickNo", "SE/Click14", "SE/Suzuwonarasu")
# Then, first in the background: the title's music (it plays once the first
# tap lets the page's sound start; the title waits for it quietly).
TITLE_GROUP = "Title"
TITLE = ("BGM/Tumugumono",)
# The game's files a chapter names without their folder: the items
# (ItemAdd(Katana) is "Items/Katana").
BARE_FOLDERS = ("Items/",)
# WebP quality of the opaque pictures (cwebp -q): 92 looks the same as the
# PNG and is a tenth of its size. Pictures with transparency (portraits,
# items, the title's lanterns) are drawn over others, where a lossy edge
# shows: they stay lossless (still about half the PNG). So does the title's
# picture: its lanterns under the title's bloom show the smallest change,
# and the browser test compares it pixel by pixel with the desktop's.
WEBP_QUALITY = "92"
LOSSLESS = ()
SHARP = {"Title/TitleBackground.png": "95"}


def fail(message):
    sys.exit(f"web: pack-site: {message}")


def resource_files(resources):
    """{resource path with extension: file}"""
    found = {}
    for folder, _, names in os.walk(resources):
        for name in names:
            file = os.path.join(folder, name)
            relative = os.path.relpath(file, resources).replace(os.sep, "/")
            if relative.startswith(LEFT_OUT):
                continue
            found[relative] = file
    return found


def has_alpha(file):
    """Whether a PNG has an alpha channel or a transparent colour."""
    with open(file, "rb") as data:
        head = data.read(1 << 16)
    return head[25] in (4, 6) or b"tRNS" in head


def to_webp(job):
    source, target, quality = job
    how = (["-lossless", "-z", "9", "-exact"] if quality == "lossless" else
           ["-q", quality.split("-")[0], "-m", "6"] + (["-sharp_yuv"] if quality.endswith("-sharp") else []))
    result = subprocess.run(["cwebp", "-quiet", "-mt", *how, source, "-o", target + ".part"],
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    if result.returncode != 0:
        fail(f"cwebp could not convert {source}: {result.stdout.decode(errors='replace').strip()}")
    os.replace(target + ".part", target)


def convert_pictures(files, cache):
    """PNG files become WebP ones (kept in `cache` by the digest of the PNG);
    returns {path in the page: file}."""
    os.makedirs(cache, exist_ok=True)
    converted = {}
    jobs = []
    for relative, file in files.items():
        if not relative.endswith(".png"):
            converted[relative] = file
            continue
        with open(file, "rb") as data:
            digest = hashlib.sha256(data.read()).hexdigest()[:20]
        quality = "lossless" if has_alpha(file) or relative in LOSSLESS else SHARP.get(relative, WEBP_QUALITY)
        if relative in SHARP:
            quality += "-sharp"
        target = os.path.join(cache, f"{digest}-q{quality}.webp")
        if not os.path.exists(target):
            jobs.append((file, target, quality))
        converted[relative[:-len(".png")] + ".webp"] = target
    with concurrent.futures.ThreadPoolExecutor(max_workers=6) as pool:
        list(pool.map(to_webp, jobs))
    return converted


def stem(relative):
    return os.path.splitext(relative)[0]


def chapter_references(resources, stems):
    """[(chapter path, [resource stems it names, in order])] in the order of
    the chapter list. A stem counts when a cell, or an argument of a call in
    the "MethodNames" cell, is exactly it; a background's template brings its
    picture along."""
    with open(os.path.join(resources, "Data", "ChapterList.json"), encoding="utf-8") as file:
        chapters = [entry["chapterPath"] for entry in json.load(file)["chapters"]]
    listed = set(chapters)
    for name in sorted(os.listdir(os.path.join(resources, "NovelData"))):
        path = "NovelData/" + stem(name)
        if path not in listed and name.endswith(".csv"):
            chapters.append(path)          # a chapter only a jump reaches
    found = []
    for chapter in chapters:
        csv_file = os.path.join(resources, chapter + ".csv")
        if not os.path.exists(csv_file):
            fail(f"the chapter list names {chapter}, but {chapter}.csv is missing")
        names = []
        with open(csv_file, encoding="utf-8-sig", newline="") as file:
            for row in csv.reader(file):
                for cell in row:
                    for token in re.split(r"[;():,]", cell):
                        token = token.strip()
                        for candidate in [token] + [folder + token for folder in BARE_FOLDERS]:
                            if candidate in stems and candidate not in names:
                                names.append(candidate)
        found.append((chapter, names))
    return found


def template_sprites(file):
    """The sprites a template's JSON names."""
    try:
        with open(file, encoding="utf-8") as data:
            text = data.read()
    except OSError:
        return []
    return re.findall(r'"sprite"\s*:\s*"([^"]+)"', text)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("resources")
    parser.add_argument("fonts")
    parser.add_argument("site")
    parser.add_argument("--cache", help="where converted pictures are kept between builds")
    options = parser.parse_args()
    if shutil.which("cwebp") is None:
        fail("cwebp is missing (Debian package webp; tools/install-deps installs it)")

    files = convert_pictures(resource_files(options.resources),
                             options.cache or os.path.join(options.site, "..", "webp-cache"))
    by_stem = {}
    for relative in files:
        by_stem.setdefault(stem(relative), []).append(relative)

    owner = {}                       # page path -> package name
    packages = [("first", [])]

    def claim(package, relative):
        if relative not in owner:
            owner[relative] = package
            dict(packages)[package].append(relative)

    def claim_stem(package, name, depth=0):
        for relative in sorted(by_stem.get(name, [])):
            claim(package, relative)
            if relative.endswith(".json") and depth < 3:
                for sprite in template_sprites(files[relative]):
                    claim_stem(package, sprite, depth + 1)

    for relative in sorted(files):
        if relative.startswith(FIRST) or stem(relative) in FIRST:
            claim("first", relative)
    packages.append(("title", []))
    for name in TITLE:
        claim_stem("title", name)
    references = chapter_references(options.resources, set(by_stem))
    for chapter, names in references:
        name = "chapter-" + re.sub(r"[^A-Za-z0-9-]", "-", chapter.split("/")[-1])
        packages.append((name, []))
        for resource in names:
            claim_stem(name, resource)
    packages.append(("rest", []))
    for relative in sorted(files):
        claim("rest", relative)

    os.makedirs(options.site, exist_ok=True)
    listing = []
    fonts = sorted(name for name in os.listdir(options.fonts) if name not in LEFT_OUT_FONTS
                   and os.path.isfile(os.path.join(options.fonts, name)))
    late_fonts = [LATE_FONT] if EARLY_FONT in fonts else []
    if late_fonts:
        packages.insert(3, (FONTS_GROUP, []))   # after the title's and the first chapter's
    for name, members in packages:
        entries = [("/resources/" + relative, files[relative]) for relative in members]
        if name == "first":
            entries += [("/fonts/" + font, os.path.join(options.fonts, font)) for font in fonts if font not in late_fonts]
        if name == FONTS_GROUP:
            entries += [("/fonts/" + font, os.path.join(options.fonts, font)) for font in late_fonts]
        if not entries:
            continue
        blob = bytearray()
        placed = []
        for path, file in entries:
            with open(file, "rb") as data:
                content = data.read()
            placed.append([path, len(blob), len(content)])
            blob += content
        digest = hashlib.sha256(blob).hexdigest()[:12]
        url = f"{name}.{digest}.pack"
        with open(os.path.join(options.site, url), "wb") as out:
            out.write(blob)
        listing.append({"name": name, "url": url, "bytes": len(blob), "files": placed})
    # For each chapter, the downloads its files are in (the game asks for
    # them before it opens the chapter).
    needs = {TITLE_GROUP: ["title"]}
    for index, (chapter, names) in enumerate(references):
        wanted = {owner[relative] for name in names for relative in by_stem.get(name, [])}
        if late_fonts and index > 0:
            wanted.add(FONTS_GROUP)
        needs[chapter] = [entry["name"] for entry in listing if entry["name"] in wanted and entry["name"] != "first"]
    with open(os.path.join(options.site, "packages.json"), "w", encoding="utf-8") as out:
        json.dump({"packages": listing, "chapters": needs}, out, ensure_ascii=False, separators=(",", ":"))


if __name__ == "__main__":
    main()
