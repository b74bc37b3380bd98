"""Writing a fuzzer's seed corpus: one file per seed, named by its content."""
import hashlib
import os


def write_seeds(out, seeds):
    """Writes each seed (text or bytes) to `out`, creating the folder; a file's name is the
    SHA-1 of its bytes, so equal seeds are one file and rerunning changes nothing."""
    os.makedirs(out, exist_ok=True)
    for seed in seeds:
        data = seed if isinstance(seed, bytes) else seed.encode("utf-8", "surrogatepass")
        with open(os.path.join(out, hashlib.sha1(data).hexdigest()), "wb") as f:
            f.write(data)
