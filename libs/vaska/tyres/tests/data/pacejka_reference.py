#!/usr/bin/env python3
"""Reference values of the tyre models, written straight from their equations
in double precision and without any code of the C++ model, so that the two
can be held against each other.

    python3 pacejka_reference.py > pacejka_golden.txt

Reads the coefficient sets pacejka_set_*.ini beside this script (the
'pacejka' tree of a car's wheel section; keys zeta0..zeta8 are extra: the
settings reader never loads them, the test sets them directly) and writes
one line per set and grid point:

    set Fz alpha kappa gamma  fx fy mz  longStiffness corneringStiffness peakFx peakFy

Inputs in N, rad, fraction, rad, as the wheel hands them over. The output is
pinned by a hash in the test: regenerate it only on purpose.
"""

import glob
import math
import os

DEG = 57.29578  # the model's degree factor

P89_KEYS = (["a%d" % i for i in range(11)] + ["a111", "a112", "a12", "a13"] +
            ["b%d" % i for i in range(13)] + ["c%d" % i for i in range(18)])
SCALING = ("lfz0 lcx lmux lex lkx lhx lvx lgax lcy lmuy ley lky lhy lvy lgay ltr lres lgaz "
           "lxal lyka lvyka ls lsgkp lsgal lgyr lmx lvmx lmy lmr lt lmp lkyc lkzc").split()
MF_KEYS = ("pcx1 pdx1 pdx2 pdx3 pex1 pex2 pex3 pex4 pkx1 pkx2 pkx3 phx1 phx2 pvx1 pvx2 "
           "rbx1 rbx2 rbx3 rcx1 rex1 rex2 rhx1 ptx1 ptx2 ptx3 "
           "pcy1 pdy1 pdy2 pdy3 pey1 pey2 pey3 pey4 pky1 pky2 pky3 phy1 phy2 phy3 "
           "pvy1 pvy2 pvy3 pvy4 rby1 rby2 rby3 rby4 rcy1 rey1 rey2 rhy1 rhy2 "
           "rvy1 rvy2 rvy3 rvy4 rvy5 rvy6 pty1 pty2 "
           "qbz1 qbz2 qbz3 qbz4 qbz5 qbz6 qbz9 qbz10 qcz1 qdz1 qdz2 qdz3 qdz4 qdz6 qdz7 "
           "qdz8 qdz9 qez1 qez2 qez3 qez4 qez5 qhz1 qhz2 qhz3 qhz4 ssz1 ssz2 ssz3 ssz4").split()

GRID_FZ = [600.0, 2500.0, 4000.0, 7000.0]
GRID_ALPHA = [-0.25, -0.04, 0.0, 0.015, 0.09, 0.5]
GRID_KAPPA = [-0.6, -0.05, 0.0, 0.03, 0.15]
GRID_GAMMA = [-0.06, 0.0, 0.04]


def read_set(path):
    p = {k: 0.0 for k in P89_KEYS + MF_KEYS}
    p.update({k: 1.0 for k in SCALING})
    p.update({"zeta%d" % i: 1.0 for i in range(9)})
    p.update(model=0, r0=0.3, fz0=1500.0, longv=30.0, mbelt=0.0, vyk=1.0)
    with open(path) as f:
        for line in f:
            line = line.strip()
            if "=" in line and not line.startswith(";"):
                k, v = line.split("=", 1)
                p[k.strip()] = int(v) if k.strip() == "model" else float(v)
    return p


def sgn(x):
    return -1.0 if x < 0 else 1.0


def mf(x, B, C, D, E):
    bx = B * x
    return D * math.sin(C * math.atan(bx - E * (bx - math.atan(bx))))


def pacejka89(p, fz_kn, kappa_pct, alpha_deg, gamma_deg):
    fz, k, a, g = fz_kn, kappa_pct, alpha_deg, gamma_deg
    out = {}
    # longitudinal
    C = p["b0"]
    D = fz * (p["b1"] * fz + p["b2"])
    if abs(C) < 1e-5 or abs(D) < 1e-5:
        B = 99999.0
    else:
        B = (p["b3"] * fz * fz + p["b4"] * fz) * math.exp(-p["b5"] * fz) / (C * D)
    E = p["b6"] * fz * fz + p["b7"] * fz + p["b8"]
    Sh = p["b9"] * fz + p["b10"]
    Sv = p["b11"] * fz + p["b12"]
    out["fx"] = mf(k + Sh, B, C, D, E) + Sv
    out["kx"] = C * B * D
    out["pfx"] = D + Sv
    # lateral
    C = p["a0"]
    D = fz * (p["a1"] * fz + p["a2"])
    if abs(C) < 1e-5 or abs(D) < 1e-5 or abs(p["a4"]) < 1e-5:
        B = 99999.0
        ky = None
    else:
        ky = p["a3"] * math.sin(2 * math.atan(fz / p["a4"])) * (1 - p["a5"] * abs(g))
        B = ky / (C * D)
    E = p["a6"] * fz + p["a7"]
    Sh = p["a8"] * g + p["a9"] * fz + p["a10"]
    Sv = p["a111"] * fz * fz * g + p["a112"] * fz * g + p["a12"] * fz + p["a13"]
    out["fy"] = mf(a + Sh, B, C, D, E) + Sv
    out["ky"] = ky  # None: the previous value stays
    out["pfy"] = D + Sv
    # aligning
    C = p["c0"]
    D = p["c1"] * fz * fz + p["c2"] * fz
    if abs(C) < 1e-5 or abs(D) < 1e-5:
        B = 99999.0
    else:
        B = ((p["c3"] * fz * fz + p["c4"] * fz) * (1 - p["c6"] * abs(g)) *
             math.exp(-p["c5"] * fz) / (C * D))
    E = (p["c7"] * fz * fz + p["c8"] * fz + p["c9"]) * (1 - p["c10"] * abs(g))
    Sh = p["c11"] * g + p["c12"] * fz + p["c13"]
    Sv = (p["c14"] * fz * fz + p["c15"] * fz) * g + p["c16"] * fz + p["c17"]
    out["mz"] = mf(a + Sh, B, C, D, E) + Sv
    return out


def kya_sine(p, Fz, Fz0p):
    den = p["pky2"] * Fz0p
    # Fz / 0: the limit sin(2 * atan(inf)) is 0
    return 0.0 if den == 0 else math.sin(2 * math.atan(Fz / den))


def combined_weights(p, alpha, kappa, dfz, bxa, bya):
    """Gxa and Gyk of the combined-slip weighting; bxa, bya the B factors."""
    Cxa, Exa, SHxa = p["rcx1"], p["rex1"] + p["rex2"] * dfz, p["rhx1"]

    def g(u):
        return math.cos(Cxa * math.atan(bxa * u - Exa * (bxa * u - math.atan(bxa * u))))

    g0 = g(SHxa)
    Gxa = g(alpha + SHxa) / g0 if abs(g0) > 1e-5 else 0.0
    Cyk, Eyk, SHyk = p["rcy1"], p["rey1"] + p["rey2"] * dfz, p["rhy1"] + p["rhy2"] * dfz

    def h(u):
        return math.cos(Cyk * math.atan(bya * u - Eyk * (bya * u - math.atan(bya * u))))

    h0 = h(SHyk)
    Gyk = h(kappa + SHyk) / h0 if abs(h0) >= 1e-5 else 0.0
    return Gxa, Gyk


def mf52(p, Fz, kappa, gamma, alpha):
    Fz0p = p["fz0"] * p["lfz0"]
    dfz = (Fz - Fz0p) / Fz0p
    fzKN = Fz * 0.001
    o = {}
    # pure longitudinal
    SHx = (p["phx1"] + p["phx2"] * dfz) * p["lhx"]
    kx_ = kappa + SHx
    gx = gamma * p["lgax"]
    Cx = p["pcx1"] * p["lcx"]
    mux = (p["pdx1"] + p["pdx2"] * dfz) * (1 - p["pdx3"] * gx * gx) * p["lmux"]
    Dx = mux * Fz
    Ex = min((p["pex1"] + p["pex2"] * dfz + p["pex3"] * dfz * dfz) * (1 - p["pex4"] * sgn(kx_)) * p["lex"], 1.0)
    Kx = Fz * (p["pkx1"] + p["pkx2"] * dfz) * math.exp(p["pkx3"] * dfz) * p["lkx"]
    Bx = Kx / (Cx * Dx) if abs(Cx * Dx) >= 0.001 else Kx / (Cx * Dx + 0.001)
    SVx = Fz * (p["pvx1"] + p["pvx2"] * dfz) * p["lvx"] * p["lmux"]
    Fx0 = mf(kx_, Bx, Cx, Dx, Ex) + SVx
    # pure lateral
    gy = gamma * p["lgay"]
    Cy = p["pcy1"] * p["lcy"]
    muy = (p["pdy1"] + p["pdy2"] * dfz) * (1 - p["pdy3"] * gy * gy) * p["lmuy"]
    Dy = muy * Fz
    Kya = (p["pky1"] * Fz0p * kya_sine(p, Fz, Fz0p) * (1 - p["pky3"] * abs(gy)) *
           p["lfz0"] * p["lky"])
    By = Kya / (Cy * Dy) if abs(Cy * Dy) >= 0.001 else Kya / (Cy * Dy + 0.001)
    SHy = (p["phy1"] + p["phy2"] * dfz) * p["lhy"] + p["phy3"] * gy
    SVy = Fz * ((p["pvy1"] + p["pvy2"] * dfz) * p["lvy"] + (p["pvy3"] + p["pvy4"] * dfz) * gy) * p["lmuy"]
    ay = alpha + SHy
    Ey = min((p["pey1"] + p["pey2"] * dfz) * (1 - (p["pey3"] + p["pey4"] * gy) * sgn(ay)) * p["ley"], 1.0)
    Fy0 = mf(ay, By, Cy, Dy, Ey) + SVy
    # pure aligning
    gz = gamma * p["lgaz"]
    SHt = p["qhz1"] + p["qhz2"] * dfz + (p["qhz3"] + p["qhz4"] * dfz) * gz
    at = alpha + SHt
    Kyap = Kya if abs(Kya) >= 0.001 else 0.001 * sgn(Kya)
    SHf = SHy + SVy / Kyap
    ar = alpha + SHf
    Bt = ((p["qbz1"] + p["qbz2"] * dfz + p["qbz3"] * dfz * dfz) *
          (1 + p["qbz4"] * gz + p["qbz5"] * abs(gy)) * p["lky"] / p["lmuy"])
    Ct = p["qcz1"]
    Dt = (Fz * (p["qdz1"] + p["qdz2"] * dfz) * (1 + p["qdz3"] * gz + p["qdz4"] * gz * gz) *
          (p["r0"] / Fz0p) * p["lt"])
    Et = min((p["qez1"] + p["qez2"] * dfz + p["qez3"] * dfz * dfz) *
             (1 + (p["qez4"] + p["qez5"] * gz) * 0.636619747 * math.atan(Bt * Ct * at)), 1.0)
    Br = p["qbz9"] * p["lky"] / p["lmuy"] + p["qbz10"] * By * Cy
    Dr = Fz * ((p["qdz6"] + p["qdz7"] * dfz) + (p["qdz8"] + p["qdz9"] * dfz) * gz) * p["r0"] * p["lmuy"]
    # combined
    Bxa = p["rbx1"] * math.cos(math.atan(p["rbx2"] * kappa)) * p["lxal"]
    Byk = p["rby1"] * math.cos(math.atan(p["rby2"] * (alpha - p["rby3"]))) * p["lyka"]
    Gxa, Gyk = combined_weights(p, alpha, kappa, dfz, Bxa, Byk)
    fx = Gxa * Fx0
    DVyk = ((p["rvy1"] + p["rvy2"] * dfz + p["rvy3"] * gamma) * math.cos(math.atan(p["rvy4"] * alpha)) *
            p["vyk"] * fzKN)
    SVyk = DVyk * math.sin(p["rvy5"] * math.atan(p["rvy6"] * kappa)) * p["lvyka"]
    Fy = Gyk * Fy0 + SVyk
    k2 = (Kx / Kyap) ** 2 * kappa * kappa
    at_eq = math.sqrt(at * at + k2) * sgn(at)
    ar_eq = math.sqrt(ar * ar + k2) * sgn(ar)
    t = Dt * math.cos(Ct * math.atan(Bt * at_eq - Et * (Bt * at_eq - math.atan(Bt * at_eq)))) * math.cos(alpha)
    Mzr = Dr * math.cos(math.atan(Br * ar_eq)) * math.cos(alpha)
    s = p["r0"] * (p["ssz1"] + p["ssz2"] * (Fy / Fz0p) + (p["ssz3"] + p["ssz4"] * dfz) * gamma) * p["ls"]
    Mz = -t * (Fy - SVyk) + Mzr + s * fx
    o.update(fx=fx, fy=-Fy, mz=-Mz, ky=-By * Cy * Dy, kx=Bx * Cx * Dx, pfx=Dx + SVx, pfy=Dy + SVy)
    return o


def pac2006(p, Fz, kappa, gamma, alpha):
    z = [p["zeta%d" % i] for i in range(9)]
    Fz0p = p["fz0"] * p["lfz0"]
    dfz = (Fz - Fz0p) / Fz0p
    fzKN = Fz * 0.001
    gs = math.sin(gamma)
    # longitudinal
    SVx = 0.0
    SHx = (p["phx1"] + p["phx2"] * dfz) * p["lhx"]
    kx_ = kappa + SHx
    Cx = p["pcx1"] * p["lcx"]
    Kx = Fz * (p["pkx1"] + p["pkx2"] * dfz) * math.exp(p["pkx3"] * dfz) * p["lkx"]
    mux = (p["pdx1"] + p["pdx2"] * dfz) * p["lmux"]
    Dx = Fz * mux * z[1]
    Ex = (p["pex1"] + p["pex2"] * dfz + p["pex3"] * dfz * dfz) * (1 - p["pex4"] * sgn(kx_)) * p["lex"]
    Bx = Kx / (Cx * Dx + (0.1 if abs(Cx * Dx) < 0.001 else 0.0))
    Fx0 = mf(kx_, Bx, Cx, Dx, Ex) + SVx
    # lateral
    Cy = p["pcy1"] * p["lcy"]
    muy = (p["pdy1"] + p["pdy2"] * dfz) * (1 - p["pdy3"] * gs * gs) * p["lmuy"]
    Dy = muy * Fz * z[2]
    Kya = (p["pky1"] * Fz0p * kya_sine(p, Fz, Fz0p) * p["lyka"] * (1 - p["pky3"] * gs * gs) * z[3])
    By = Kya / (Cy * Dy + (0.001 if abs(Cy * Dy) < 0.001 else 0.0))
    SHy = (p["phy1"] + p["phy2"] * dfz) * p["lhy"] + p["phy3"] * gs * p["lky"] * z[0] + z[4] - 1
    SVy = (Fz * (p["pvy1"] + p["pvy2"] * dfz) * p["lvy"] * p["lmuy"] * z[2] +
           gs * Fz * (p["pvy3"] + p["pvy4"] * dfz) * p["lky"] * p["lmuy"] * z[2])
    ay = alpha + SHy
    Ey = (p["pey1"] + p["pey2"] * dfz) * (1 - (p["pey3"] + p["pey4"] * gs) * sgn(ay)) * p["ley"]
    Fy0 = mf(ay, By, Cy, Dy, Ey) + SVy
    # aligning
    SHt = p["qhz1"] + p["qhz2"] * dfz + (p["qhz3"] + p["qhz4"] * dfz) * gs
    at = alpha + SHt
    Kyap = Kya if Kya >= 0.01 else 0.01
    SHf = SHy + SVy / Kyap
    ar = alpha + SHf
    Bt = ((p["qbz1"] + p["qbz2"] * dfz + p["qbz3"] * dfz * dfz) *
          (1 + p["qbz5"] * abs(gs) + p["qbz6"] * gs * gs) * p["lyka"] / p["lmuy"])
    Ct = p["qcz1"]
    Dt = (Fz * (p["r0"] / Fz0p) * (p["qdz1"] + p["qdz2"] * dfz) * p["lt"] *
          (1 + p["qdz3"] * abs(gs) + p["qdz4"] * gs * gs) * z[5])
    Et = ((1 + (p["qez4"] + p["qez5"] * gs) * 0.636619747 * math.atan(Bt * Ct * at)) *
          (p["qez1"] + p["qez2"] * dfz + p["qez3"] * dfz * dfz))
    Br = (p["qbz9"] * p["lky"] / p["lmuy"] + p["qbz10"] * By * Cy) * z[6]
    Cr = z[7]
    Dr = (Fz * p["r0"] * ((p["qdz6"] + p["qdz7"] * dfz) * p["lmr"] * z[2] +
                          (p["qdz8"] + p["qdz9"] * dfz) * gs * p["lky"] * z[0]) * math.cos(at))
    # combined
    Bxa = (p["rbx1"] + p["rbx3"] * gs * gs) * math.cos(math.atan(p["rbx2"] * kappa)) * p["lxal"]
    Byk = (p["rby1"] + p["rby4"] * gs * gs) * math.cos(math.atan(p["rby2"] * (alpha - p["rby3"]))) * p["lyka"]
    Gxa, Gyk = combined_weights(p, alpha, kappa, dfz, Bxa, Byk)
    fx = Gxa * Fx0
    DVyk = ((p["rvy1"] + p["rvy2"] * dfz + p["rvy3"] * gs) * math.cos(math.atan(p["rvy4"] * alpha)) *
            p["vyk"] * fzKN * z[2])
    SVyk = DVyk * math.sin(p["rvy5"] * math.atan(p["rvy6"] * kappa)) * p["lvyka"]
    Fy = Gyk * Fy0 + SVyk
    k2 = (Kx / Kyap) ** 2 * kappa * kappa
    at_eq = math.sqrt(at * at + k2) * sgn(at)
    ar_eq = math.sqrt(ar * ar + k2) * sgn(ar)
    t = Dt * math.cos(Ct * math.atan(Bt * at_eq - Et * (Bt * at_eq - math.atan(Bt * at_eq)))) * math.cos(alpha)
    Mzr = Dr * math.cos(Cr * math.atan(Br * ar_eq))
    s = p["r0"] * (p["ssz1"] + p["ssz2"] * (Fy / Fz0p) + (p["ssz3"] + p["ssz4"] * dfz) * gs) * p["ls"]
    Mz = Mzr - t * (Fy - SVyk) + s * fx
    # the peaks are not produced by this form: they stay as constructed
    return dict(fx=fx, fy=-Fy, mz=Mz, ky=-By * Cy * Dy, kx=Bx * Cx * Dx, pfx=0.0, pfy=0.0)


def evaluate(p, Fz, alpha, kappa, gamma):
    if p["model"] == 0:
        return pacejka89(p, Fz * 0.001, kappa * 100, alpha * DEG, gamma * DEG)
    if p["model"] == 2:
        return pac2006(p, Fz, kappa, gamma, alpha)
    return mf52(p, Fz, kappa, gamma, alpha)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    print("# set Fz alpha kappa gamma fx fy mz longStiffness corneringStiffness peakFx peakFy")
    for path in sorted(glob.glob(os.path.join(here, "pacejka_set_*.ini"))):
        name = os.path.basename(path)[len("pacejka_set_"):-len(".ini")]
        p = read_set(path)
        for Fz in GRID_FZ:
            for alpha in GRID_ALPHA:
                for kappa in GRID_KAPPA:
                    for gamma in GRID_GAMMA:
                        o = evaluate(p, Fz, alpha, kappa, gamma)
                        vals = [o["fx"], o["fy"], o["mz"], o["kx"], o["ky"], o["pfx"], o["pfy"]]
                        print(name, " ".join("%.9g" % v for v in (Fz, alpha, kappa, gamma)),
                              " ".join("-" if v is None else "%.9g" % v for v in vals))


if __name__ == "__main__":
    main()
