#!/usr/bin/env python3
"""A large provider's playlist of another make than the fixture's generator.

Written independently of tools/fixture_provider so that the import benchmark also meets a
shape it did not make itself: attributes in another order, empty `tvg-id=""`, a zero
duration, CRLF line ends, group names with "|" separators, long right-to-left titles,
`catchup` and `user-agent` attributes on a few percent of the entries, Xtream-style URLs
without an extension for live channels.

Usage: second_playlist.py [--entries N] [--base http://127.0.0.1:PORT] [--seed S] > file.m3u
The output depends only on the arguments.
"""
import argparse
import random
import sys

ARABIC = ["الأخبار", "المسلسل", "الجديد", "العربية", "الرياضة", "الوثائقي", "الأطفال",
          "الحلقة", "الكاملة", "مدبلج", "مترجم", "الموسم", "قناة", "السينما", "الدراما"]
HEBREW = ["חדשות", "סדרה", "סרט", "ילדים", "ספורט", "דרמה", "קומדיה", "מתורגם", "עונה",
          "פרק", "ערוץ", "תיעודי"]
PERSIAN = ["فیلم", "سریال", "ایرانی", "خانوادگی", "کمدی", "جدید", "دوبله", "فارسی"]
LATIN = ["Noche", "Ciudad", "Fuego", "Río", "Último", "Verão", "Ação", "Straße", "Tränen",
         "Château", "Mañana", "Île", "Garçon", "Søster", "Łódź"]
GENRES = ["Action", "Drama", "Comedy", "Kids", "Docs", "Sport", "News", "Horror", "4K"]
REGIONS = [("AR", ARABIC), ("IL", HEBREW), ("IR", PERSIAN), ("ES", LATIN), ("PT", LATIN),
           ("DE", LATIN)]
AGENTS = ["Mozilla/5.0 (X11; Linux x86_64)", "okhttp/4.9.3", "ExoPlayerLib/2.18.1"]


def words(rng, pool, low, high):
    return " ".join(rng.choice(pool) for _ in range(rng.randint(low, high)))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--entries", type=int, default=500000)
    parser.add_argument("--base", default="http://127.0.0.1:8080")
    parser.add_argument("--seed", type=int, default=37)
    args = parser.parse_args()
    rng = random.Random(args.seed)
    base = args.base.rstrip("/")
    out = sys.stdout
    chunk = ["#EXTM3U\r\n"]
    # Groups: "<region> | <genre> | <word>", a few with the separator unspaced.
    groups = {}
    for kind in ("LIVE", "VOD", "SERIES"):
        names = []
        for n in range(60 if kind == "LIVE" else 120):
            region, pool = REGIONS[n % len(REGIONS)]
            sep = "|" if n % 7 == 0 else " | "
            names.append(f"{region}{sep}{kind} {GENRES[n % len(GENRES)]}{sep}{rng.choice(pool)}")
        groups[kind] = names
    show = None
    for i in range(args.entries):
        pick = rng.random()
        region, pool = rng.choice(REGIONS)
        extra = ""
        if rng.random() < 0.03:
            extra += f' user-agent="{rng.choice(AGENTS)}"'
        if pick < 0.2:
            # A live channel: catch-up on some, the id only where the guide knows it.
            name = f"{region}: {words(rng, pool, 1, 3)} {i}"
            if rng.random() < 0.05:
                extra += ' catchup="append" catchup-days="3" catchup-source="?utc={utc}"'
            tvg_id = f"{region.lower()}.ch{i % 3000}" if rng.random() < 0.5 else ""
            chunk.append(
                f'#EXTINF:0 group-title="{rng.choice(groups["LIVE"])}" '
                f'tvg-logo="{base}/logo/{i % 3000}.png" tvg-name="{name}" '
                f'tvg-id="{tvg_id}"{extra},{name}\r\n'
                f"{base}/u7731/Xk39fQ/{100000 + i}\r\n")
        elif pick < 0.65:
            # A movie: long titles in right-to-left scripts on a third of them.
            if pool is not LATIN and rng.random() < 0.6:
                title = words(rng, pool, 12, 30)
            else:
                title = words(rng, pool, 2, 5)
            title += f" ({rng.randint(1950, 2025)})"
            ext = rng.choice(["mkv", "mp4", "avi"])
            chunk.append(
                f'#EXTINF:0 tvg-id="" group-title="{rng.choice(groups["VOD"])}" '
                f'tvg-name="{title}" tvg-logo="{base}/img/m/{i:08x}.jpg"{extra},{title}\r\n'
                f"{base}/movie/u7731/Xk39fQ/{i}.{ext}\r\n")
        else:
            # Series episodes come in runs of the same show.
            if show is None or rng.random() < 0.1:
                show = (words(rng, pool, 3, 14), rng.choice(groups["SERIES"]), 1)
            title, group, episode = show
            show = (title, group, episode + 1)
            full = f"{title} S{1 + episode // 12:02d}E{1 + episode % 12:02d}"
            chunk.append(
                f'#EXTINF:0 tvg-name="{full}" tvg-id="" tvg-logo="" '
                f'group-title="{group}"{extra},{full}\r\n'
                f"{base}/series/u7731/Xk39fQ/{i}.mkv\r\n")
        if len(chunk) >= 4096:
            out.write("".join(chunk))
            chunk.clear()
    out.write("".join(chunk))


if __name__ == "__main__":
    main()
