"""Writes notes as people keep them, exactly SIZE bytes with CR LF line ends:
paragraphs of varying length that wrap in the notes window, some long lines (pasted
logs, addresses), some empty lines. The same seed gives the same bytes.
    notes_text.py SIZE PATH"""
import random
import sys

WORDS = ("meeting call Anna about the invoice tomorrow ticket 12:30 - remember to send draft "
         "Bob's review of budget, quarterly report: follow up with supplier (urgent) done "
         "phone 0171-5550123 www.example.org password? no! Tuesday 3pm Berlin office "
         "question answered; next steps are listed below as agreed").split()


def paragraph(rng):
    kind = rng.random()
    if kind < 0.15:
        return ""  # an empty line between blocks
    if kind < 0.45:
        count = rng.randint(1, 10)  # a short line: a to-do, a number
    elif kind < 0.97:
        count = rng.randint(10, 80)  # a paragraph that wraps over a few lines
    else:
        count = rng.randint(300, 900)  # a long pasted line
    return " ".join(rng.choice(WORDS) for _ in range(count))


def main():
    size, path = int(sys.argv[1]), sys.argv[2]
    rng = random.Random(20261222)
    parts, total = [], 0
    while total < size:
        line = paragraph(rng).encode("ascii") + b"\r\n"
        parts.append(line)
        total += len(line)
    data = b"".join(parts)[:size]
    if data.endswith(b"\r"):  # never end between CR and LF
        data = data[:-1] + b"."
    with open(path, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main()
