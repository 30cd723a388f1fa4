#!/usr/bin/python3
"""The collector's extraction done by BeautifulSoup and lxml, to set beside bexol-bench-finder.

    bench/finder_peers.py PAGE.html [--runs N]

For every li of the class "item": activity_id, start_time, end_time, sku_id, the text of its
first div "p-name", the first b of its first div "t1", and the class of the first span of its
first div "p-price ". Prints the items found and the median time per page (parse + extraction;
the file is read once before timing; BeautifulSoup gets it decoded, lxml as bytes).
"""
import argparse
import statistics
import sys
import time

import bs4
import lxml.html


def extract_soup(text, parser):
    soup = bs4.BeautifulSoup(text, parser)
    items = []
    for li in soup.find_all("li", class_="item"):
        name = li.find("div", class_="p-name")
        t1 = li.find("div", class_="t1")
        units = t1.find("b") if t1 else None
        price = li.find("div", class_="p-price")
        span = price.find("span") if price else None
        items.append((li.get("activity_id"), li.get("start_time"), li.get("end_time"), li.get("sku_id"),
                      name.get_text() if name else "", units.get_text() if units else "",
                      " ".join(span.get("class", [])) if span else ""))
    return items


def first_or_empty(nodes):
    return nodes[0] if nodes else None


def extract_lxml(raw):
    # Bytes are lxml's fastest input; the page's own meta charset names UTF-8.
    tree = lxml.html.fromstring(raw)
    items = []
    for li in tree.xpath('//li[@class="item"]'):
        name = first_or_empty(li.xpath('.//div[@class="p-name"]'))
        units = first_or_empty(li.xpath('(.//div[@class="t1"])[1]//b'))
        span = first_or_empty(li.xpath('(.//div[@class="p-price "])[1]//span'))
        items.append((li.get("activity_id"), li.get("start_time"), li.get("end_time"), li.get("sku_id"),
                      name.text_content() if name is not None else "",
                      units.text_content() if units is not None else "",
                      span.get("class", "") if span is not None else ""))
    return items


def time_runs(extract, runs):
    times = []
    items = []
    for _ in range(runs):
        began = time.perf_counter()
        items = extract()
        times.append((time.perf_counter() - began) * 1e6)
    return items, statistics.median(times)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("page")
    parser.add_argument("--runs", type=int, default=30)
    args = parser.parse_args()
    with open(args.page, "rb") as f:
        raw = f.read()
    text = raw.decode("utf-8", errors="replace")

    peers = [
        ("bs4 (html.parser)", lambda: extract_soup(text, "html.parser")),
        ("bs4 (lxml)", lambda: extract_soup(text, "lxml")),
        ("lxml.html + xpath", lambda: extract_lxml(raw)),
    ]
    for label, extract in peers:
        items, median = time_runs(extract, args.runs)
        print(f"{label:<20}items {len(items)}  median {median:.1f} us per page  ({args.runs} runs)")
        if items:
            print("  first item: " + " | ".join(value or "" for value in items[0]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
