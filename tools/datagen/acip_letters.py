"""ACIP letters and how they stack in Unicode, shared by the encoding and table generators."""

# ACIP letter -> (Unicode as the top of a stack, Unicode when subjoined). The aspirated letters
# and KSSA are written in their canonical decomposition.
LETTERS = {
    "K": ([0x0F40], [0x0F90]), "KH": ([0x0F41], [0x0F91]), "G": ([0x0F42], [0x0F92]),
    "GH": ([0x0F42, 0x0FB7], [0x0F92, 0x0FB7]), "NG": ([0x0F44], [0x0F94]),
    "C": ([0x0F45], [0x0F95]), "CH": ([0x0F46], [0x0F96]), "J": ([0x0F47], [0x0F97]),
    "NY": ([0x0F49], [0x0F99]), "t": ([0x0F4A], [0x0F9A]), "th": ([0x0F4B], [0x0F9B]),
    "d": ([0x0F4C], [0x0F9C]), "dH": ([0x0F4C, 0x0FB7], [0x0F9C, 0x0FB7]),
    "n": ([0x0F4E], [0x0F9E]), "T": ([0x0F4F], [0x0F9F]), "TH": ([0x0F50], [0x0FA0]),
    "D": ([0x0F51], [0x0FA1]), "DH": ([0x0F51, 0x0FB7], [0x0FA1, 0x0FB7]),
    "N": ([0x0F53], [0x0FA3]), "P": ([0x0F54], [0x0FA4]), "PH": ([0x0F55], [0x0FA5]),
    "B": ([0x0F56], [0x0FA6]), "BH": ([0x0F56, 0x0FB7], [0x0FA6, 0x0FB7]),
    "M": ([0x0F58], [0x0FA8]), "TZ": ([0x0F59], [0x0FA9]), "TS": ([0x0F5A], [0x0FAA]),
    "DZ": ([0x0F5B], [0x0FAB]), "DZH": ([0x0F5B, 0x0FB7], [0x0FAB, 0x0FB7]),
    "W": ([0x0F5D], None), "V": (None, [0x0FAD]), "ZH": ([0x0F5E], [0x0FAE]),
    "Z": ([0x0F5F], [0x0FAF]), "'": ([0x0F60], None), "Y": ([0x0F61], [0x0FB1]),
    "R": ([0x0F62], [0x0FB2]), "L": ([0x0F63], [0x0FB3]), "SH": ([0x0F64], [0x0FB4]),
    "sh": ([0x0F65], [0x0FB5]), "S": ([0x0F66], [0x0FB6]), "H": ([0x0F67], [0x0FB7]),
    "A": ([0x0F68], None), "Ksh": ([0x0F40, 0x0FB5], [0x0F90, 0x0FB5]),
}
# The 30 letters of the alphabet (with a-chen A).
NATIVE_LETTERS = ("K KH G NG C CH J NY T TH D N P PH B M TZ TS DZ W ZH Z ' Y R L SH S H A").split()

ACHUNG = 0x0F71  # long vowel sign, ACIP "'" between a consonant and a vowel


def tokenize(run):
    """Letters of a run of ACIP letters, longest letter first ("TSH" -> TS, H), or None."""
    names = sorted(LETTERS, key=len, reverse=True)
    out = []
    i = 0
    while i < len(run):
        for name in names:
            if run.startswith(name, i):
                out.append(name)
                i += len(name)
                break
        else:
            return None
    return out


def read_spelling(spelling):
    """Letters of a stack spelling such as "S+T+R" or "BSGR", or None."""
    out = []
    for part in spelling.split("+"):
        letters = tokenize(part)
        if not letters:
            return None
        out += letters
    return out


def stack(letters):
    """Unicode of the letters stacked."""
    top, _ = LETTERS[letters[0]]
    if top is None:
        return None
    cps = list(top)
    for name in letters[1:]:
        sub = LETTERS[name][1]
        if sub is None:
            return None
        cps += sub
    return cps
