"""Prints the benchmark table from run.sh's results: one row per path and floor, with
our figures and the floor's (min / median / max over the rounds) and the ratio of the
medians.
    table.py RESULTS.tsv"""
import statistics
import sys


def main():
    order, values = [], {}
    with open(sys.argv[1]) as f:
        for line in f:
            words = line.rstrip("\n").split("\t")
            if len(words) != 3:
                continue
            path, who, value = words
            if path not in values:
                order.append(path)
                values[path] = {}
            values[path].setdefault(who, []).append(float(value))

    def figures(v):
        return f"{min(v):9.1f} {statistics.median(v):9.1f} {max(v):9.1f}"

    print(f"{'path':<42} {'ours: min':>9} {'median':>9} {'max':>9}  {'floor':<28} "
          f"{'min':>9} {'median':>9} {'max':>9} {'ratio':>6}")
    for path in order:
        ours = values[path].get("ours")
        floors = [w for w in values[path] if w != "ours"]
        if not ours:
            continue
        if not floors:
            print(f"{path:<42} {figures(ours)}  {'-':<28}")
            continue
        for who in floors:
            ratio = statistics.median(ours) / statistics.median(values[path][who])
            print(f"{path:<42} {figures(ours)}  {who:<28} {figures(values[path][who])} {ratio:6.2f}")


if __name__ == "__main__":
    main()
