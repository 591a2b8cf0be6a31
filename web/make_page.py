#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Makes quendal-<version>-web.html: page.html with its style, its script and its worker inlined,
the worker being the walk's module (WebAssembly inlined by emscripten) followed by worker.js. The
page's Content-Security-Policy allows exactly these inline parts, by their SHA-256, WebAssembly,
and a worker made from the page's own text; it allows no network connection of any kind.

The bundled examples go in as base64, for "Try a file" without a file at hand.

    make_page.py --module quendal_web_module.js --version 2.0.0 --examples examples \
        --output quendal-2.0.0-web.html
"""
import argparse
import base64
import hashlib
import os

HERE = os.path.dirname(os.path.abspath(__file__))


def read(name):
    with open(os.path.join(HERE, name), encoding="utf-8") as source:
        return source.read()


def digest(text):
    return "'sha256-" + base64.b64encode(hashlib.sha256(text.encode("utf-8")).digest()).decode() + "'"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--module", required=True, help="the emscripten module (JavaScript)")
    parser.add_argument("--version", required=True)
    parser.add_argument("--examples", required=True, help="the folder of the bundled examples")
    parser.add_argument("--output", required=True)
    options = parser.parse_args()

    with open(options.module, encoding="utf-8") as module:
        worker = module.read() + "\n" + read("worker.js")
    style = read("page.css")
    script = read("page.js")
    for name, text in (("worker", worker), ("style", style), ("script", script)):
        if "</script" in text.lower() or "</style" in text.lower():
            raise SystemExit(f"make_page.py: the {name} holds a closing tag and cannot be inlined")
    policy = "; ".join([
        "default-src 'none'",
        f"script-src {digest(script)} 'wasm-unsafe-eval'",
        f"style-src {digest(style)}",
        "worker-src blob:",
        "connect-src 'none'",
        "img-src 'none'",
        "font-src 'none'",
        "media-src 'none'",
        "object-src 'none'",
        "form-action 'none'",
        "base-uri 'none'",
    ])
    examples = {}
    for placeholder, name in (("@EXAMPLE_SOUND@", "example.wav"),
                              ("@EXAMPLE_OUT_OF_STEP@", "out-of-step.wav")):
        with open(os.path.join(options.examples, name), "rb") as example:
            examples[placeholder] = base64.b64encode(example.read()).decode()
    page = read("page.html")
    # The parts go in last, so that nothing inside them is taken for a placeholder.
    page = page.replace("@CSP@", policy).replace("@VERSION@", options.version)
    for placeholder, text in examples.items():
        page = page.replace(placeholder, text)
    head, rest = page.split("@STYLE@")
    rest_head, rest = rest.split("@WORKER@")
    before_script, after_script = rest.split("@SCRIPT@")
    page = head + style + rest_head + worker + before_script + script + after_script
    with open(options.output, "w", encoding="utf-8", newline="\n") as out:
        out.write(page)


if __name__ == "__main__":
    main()
