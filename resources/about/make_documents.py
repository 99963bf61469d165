#!/usr/bin/env python3
"""Writes license.html and acknowledgements.html for the About view from Debian's texts.

Usage: make_documents.py PROGRAM, where PROGRAM is a built moniquor (a sanitizer build will do:
its sanitizer runtimes are left out).

license.html: a short preamble and the GNU General Public License version 3 from
/usr/share/common-licenses/GPL-3. acknowledgements.html: the Debian copyright file of every
component the program embeds or compiles in, of every shared library that ldd lists for PROGRAM
(found with dpkg -S, one section per Debian source package), and of the three libraries the
program opens itself when they are installed (JACK, curl, Avahi). The HTML view shows text only:
"<" and ">" are written as "&lt;" and "&gt;", and no other entity is used.
Run it again when the list of components or the libraries linked change; the HTML files are kept
in the tree.
"""
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))

# (shown name, Debian package whose copyright file holds the licence, how the program uses it)
COMPONENTS = [
    ("JUCE", "juce-modules-source-data", "MIDI and audio devices; its module sources are compiled into the program"),
    ("POCO C++ Libraries", "libpoco-dev", "sockets, threads, logging, configuration and XML (linked)"),
    ("Expat XML parser", "libexpat1", "XML parsing inside the POCO XML library (linked)"),
    ("PCRE", "libpcre3", "regular expressions inside the POCO Foundation library (linked)"),
    ("zlib", "zlib1g", "compression of resources and documents (linked)"),
    ("GLFW", "libglfw3", "windows, input, clipboard and game pads (linked)"),
    ("Xlib", "libx11-6", "the X11 window system client library (linked)"),
    ("FreeType", "libfreetype6", "font rasterisation (linked)"),
    ("glslang", "glslang-dev", "shader compilation to SPIR-V (linked)"),
    ("SPIRV-Cross", "libspirv-cross-c-shared-dev", "shader translation for each OpenGL version (linked)"),
    ("stb", "libstb0", "PNG decoding (linked)"),
    ("UTF8-CPP", "libutfcpp-dev", "UTF-8 handling (compiled in from its headers)"),
    ("oscpack", "liboscpack1", "OSC packet parsing (linked)"),
    ("ALSA library", "libasound2", "MIDI and audio devices through JUCE (linked)"),
    ("JACK", "libjack-jackd2-0", "JACK audio through JUCE (loaded at run time when installed)"),
    ("libcurl", "libcurl4", "HTTPS requests through JUCE (loaded at run time when installed)"),
    ("Avahi", "libavahi-client3", "ZeroConf browsing and advertising (loaded at run time when installed)"),
    ("DejaVu Fonts", "fonts-dejavu-core", "DejaVu Sans and DejaVu Sans Mono (embedded)"),
]


def escape(text):
    return text.replace("<", "&lt;").replace(">", "&gt;")


def license_html():
    with open("/usr/share/common-licenses/GPL-3", encoding="utf-8") as f:
        gpl = f.read()
    paragraphs = [p.strip("\n") for p in gpl.split("\n\n") if p.strip()]
    out = ["<div>", "<h1>Moniquor License Agreement</h1>",
           "<h5>1. License</h5>",
           "<p>Moniquor is free software: you can redistribute it and/or modify it under the terms of the "
           "GNU General Public License as published by the Free Software Foundation, either version 3 of the "
           "License, or (at your option) any later version.</p>",
           "<h5>2. No Warranty</h5>",
           "<p>Moniquor is distributed in the hope that it will be useful, but WITHOUT ANY WARRANTY; without even "
           "the implied warranty of MERCHANTABILITY or FITNESS FOR A PARTICULAR PURPOSE. See the GNU General "
           "Public License below for more details.</p>",
           "<h5>3. Third-Party Components</h5>",
           "<p>Moniquor uses the components named on the Acknowledgements page, each under its own license, "
           "which is shown there.</p>",
           "<h5>4. GNU General Public License, Version 3</h5>"]
    for p in paragraphs:
        out.append("<p>" + escape(p) + "</p>")
    out.append("</div>")
    return "\n".join(out) + "\n"


def dpkg_owner(path):
    """The binary package that holds the file, trying its /usr and real paths too."""
    for candidate in (path, "/usr" + path, os.path.realpath(path)):
        result = subprocess.run(["dpkg", "-S", candidate], capture_output=True, text=True)
        if result.returncode == 0:
            return result.stdout.split(":")[0]
    return None


def source_package(package):
    result = subprocess.run(["dpkg-query", "-W", "-f=${source:Package}", package],
                            capture_output=True, text=True, check=True)
    return result.stdout.strip() or package


def linked_libraries(program):
    """{binary package: [library file names]} of every library ldd lists for the program."""
    output = subprocess.run(["ldd", program], capture_output=True, text=True, check=True).stdout
    packages = {}
    for line in output.splitlines():
        path = next((word for word in line.split() if word.startswith("/")), None)
        if path is None:
            continue  # the kernel's vDSO
        name = os.path.basename(path)
        if name.startswith(("libasan", "libubsan", "libtsan", "liblsan")):
            continue  # sanitizer builds only
        package = dpkg_owner(path)
        if package is None:
            sys.exit("no Debian package holds " + path)
        packages.setdefault(package, []).append(name)
    return packages


def acknowledgements_html(program):
    # Sections by source package: the named components first, in their order, then the other
    # libraries the program links, by source package name.
    sections = []
    by_source = {}
    for name, package, use in COMPONENTS:
        section = {"name": name, "use": use, "packages": [package], "libraries": []}
        sections.append(section)
        by_source[source_package(package)] = section
    linked = linked_libraries(program)
    others = []
    for package in sorted(linked):
        source = source_package(package)
        section = by_source.get(source)
        if section is None:
            section = {"name": source, "use": None, "packages": [], "libraries": []}
            by_source[source] = section
            others.append(section)
        if package not in section["packages"]:
            section["packages"].append(package)
        section["libraries"] += linked[package]
    sections += sorted(others, key=lambda section: section["name"].lower())

    out = ["<div>", "<h1>Acknowledgements</h1>",
           "<p>Moniquor is built on the work of the following projects. This page covers every component "
           "compiled into or embedded in Moniquor, every shared library the program file links (as ldd lists "
           "them, the system's C and C++ runtime libraries included), and the three libraries Moniquor opens "
           "itself when they are installed: JACK, curl and Avahi. The libraries that those three, GLFW and "
           "your system's OpenGL driver open in turn while Moniquor runs belong to your system and are not "
           "listed. Each section names a component and how Moniquor uses it, followed by its copyright and "
           "license as Debian ships them.</p>"]
    for section in sections:
        use = section["use"] or "linked by the program or by one of its libraries"
        files = ""
        if section["libraries"]:
            files = "Libraries: %s\n" % ", ".join(sorted(set(section["libraries"])))
        with open("/usr/share/doc/%s/copyright" % section["packages"][0], encoding="utf-8") as f:
            text = f.read().rstrip("\n")
        out.append("<h6>%s</h6>" % escape(section["name"]))
        out.append("<code style=\"white-space: pre\">Used for: %s\n%sDebian package: %s\n\n%s</code>"
                   % (escape(use), escape(files), ", ".join(section["packages"]), escape(text)))
    icomoon = os.path.join(HERE, "..", "..", "licences", "IcoMoon-Free.txt")
    with open(icomoon, encoding="utf-8") as f:
        text = f.read().rstrip("\n")
    out.append("<h6>IcoMoon-Free</h6>")
    out.append("<code style=\"white-space: pre\">Used for: the icon font (embedded)\n\n%s</code>" % escape(text))
    out.append("</div>")
    return "\n".join(out) + "\n"


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: make_documents.py PROGRAM")
    with open(os.path.join(HERE, "license.html"), "w", encoding="utf-8") as f:
        f.write(license_html())
    with open(os.path.join(HERE, "acknowledgements.html"), "w", encoding="utf-8") as f:
        f.write(acknowledgements_html(sys.argv[1]))
