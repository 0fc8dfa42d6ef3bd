"""The fuzzers' seed corpus and random mutations of it, as the property
tests read them: fuzz/make_seeds.py makes the seeds into a folder of the
caller's, and each mutation is one seed changed by the caller's mutate."""
import os
import random
import subprocess
import sys


def seeds_and_mutations(root, work, mutations, seed, mutate):
    """[(name, source bytes)]: every seed, then `mutations` mutations of
    seeds picked with random.Random(seed)."""
    seeds_dir = os.path.join(work, "seeds")
    subprocess.run([sys.executable, os.path.join(root, "fuzz", "make_seeds.py"), seeds_dir], check=True,
                   stdout=subprocess.DEVNULL)
    seeds = []
    for name in sorted(os.listdir(seeds_dir)):
        with open(os.path.join(seeds_dir, name), "rb") as f:
            seeds.append((name, f.read()))
    rng = random.Random(seed)
    return seeds + [(f"mutation {i} of {name}", mutate(data, rng))
                    for i, (name, data) in enumerate(rng.choice(seeds) for _ in range(mutations))]
