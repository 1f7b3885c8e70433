"""The stages' first-frame rules and end handlers, transcribed as the
story tables write them; prints, for states made from each rule's
conditions and their negations, what the first frame leaves in each child
slot, each handler's actions in order, and the place-point lists' counts
and keyed places."""

SLOTS = {
    200: 1,
    205: 1,
    206: 1,
    210: 1,
    212: 1,
    225: 1,
    226: 2,
    232: 1,
    233: 1,
    261: 1,
    280: 1,
    285: 1,
    295: 1,
    300: 1,
    305: 2,
    306: 2,
    310: 6,
    311: 7,
    320: 0,
    325: 2,
    326: 2,
    375: 2,
    376: 1,
    385: 1,
    395: 1,
    400: 1,
    405: 2,
    406: 2,
    415: 3,
    420: 1,
    421: 1,
    440: 1,
    445: 1,
    450: 1,
    455: 1,
    460: 1,
    475: 1,
    480: 2,
    481: 1,
    490: 1,
    520: 1,
    521: 1,
    525: 1,
    526: 1,
    535: 1,
    537: 1,
    538: 1,
    545: 3,
    550: 1,
    555: 2,
    565: 1,
    575: 1,
    580: 1,
    585: 1,
    605: 1,
    606: 1,
    615: 1,
    616: 1,
    620: 2,
    625: 2,
    630: 1,
    635: 1,
    636: 0,
    640: 1,
    641: 0,
    645: 1,
    655: 1,
    675: 1,
    676: 1,
    680: 1,
    685: 1,
    730: 1,
    731: 1,
    735: 11,
    736: 11,
    740: 1,
    741: 2,
    745: 22,
    746: 22,
    750: 3,
    755: 1,
    756: 1,
    780: 3,
    785: 2,
    790: 3,
    795: 3,
    800: 8,
    805: 3,
    810: 65,
    815: 7,
    820: 5,
    925: 1,
    927: 2,
    949: 2,
    954: 2,
}

RULES = {
    200: 'P=3, 0x400D/0: E50 [0]; else P=3: E52 [0]',
    205: 'P=6, 0x4006/1, 0x4016/0: E101 [0]',
    206: 'P=36, 0x40CA/0: E921 [0]; else P=36, 0x40CA/1: E922 [0]',
    210: 'P=13, 0x1C0B/0: E310 [0]; else P=23, 0x4050/1: E685 [0]',
    212: 'P=2, 0x7000/1: E10 [0]; else P=2, 0x7001/1: E11 [0]; else P=2, 0x7002/1: E12 [0]; else P=11, 0x4004/0: E271 [0]; else P=11, 0x4004/1: E273 [0]; else P=13, 0x1C0D/1: E352 [0]',
    225: 'P=1: E5 [0]',
    226: '`createTileEffectTask` [1]; P=37, 0x4060/1: E935 [0]',
    232: '`createTileAnims` [0]',
    233: '`createTileAnims` [0]',
    261: '`createCommand827`(827) [0]',
    280: '0x7201/0, 0x8008/0, 0x701A/0: E66 [0]',
    285: '0x4005/0: E40 [0]; else P=11: E272 [0]; else P=13, 0x1C0C/0: E340 [0]',
    295: 'P=33, 0x1C39/0, 0x4057/1, 0x4058/0: E891 [0]; else P=33, 0x1C39/0, 0x4058/1: E892 [0]',
    300: 'P=22, 0x404A/1, 0x404B/0: E571 [0]; else P=22, 0x404B/1, 0x404C/0: E572 [0]',
    305: 'P=13, 0x1C0D/0: E350 [0]; else P=13, 0x1C0D/1: E351 [0]; else P=22, 0x1C36/1: E660 [0]; else P=22, 0x1C37/1: E661 [0]; else P=23, 0x4050/1: E683 [0]; else P=33, 0x1C39/0, 0x4057/0: E890 [0]; else P=33, 0x4059/1, 0x1C39/0, 0x1A34/1: E893 [0]; else P=33, 0x4059/1, 0x1C39/0, 0x1A34/0: E894 [0]; else P=38, 0x4069/0: E960 [0]; P≤37: `createSoundTile`(850) [1]',
    306: 'P=37: E930 [1]; else P=39: E980 [1]; P≤38: `createSoundTile`(851) [0]',
    310: '`createTileAnims` [0]; each of its 2 spots of kind 0: `createEffect`(x, y, frame) [3+i]; P=23, 0x404E/0: E680 [5]; else P=23, 0x404F/0: E681 [5], `createCommand831`(831) [1], `createCommand832`(832) [2]; else P=23, 0x404F/1: E682 [5]; else P=38: E961 [5]',
    311: '`createTileAnims` [0]; each of its 3 spots whose kind is 0, or 2 while P≥40: `createStageEffect`(x, y, frame) [3+i]; P=37, 0x405E/0: E931 [6]; else P=37, 0x4067/0: E932 [6]; else P=37, 0x405F/0: E933 [6]; else P=37, 0x4060/0: E934 [6]; else P=39, 0x406C/0: E981 [6]; else P=39: E982 [6]',
    320: 'P>21: every map object whose `anim` is 10 gets `visible` = 0',
    325: '0x4008/1, 0x4009/0: E376 [1]',
    326: '0x4076/1, 0x4077/0: E1282 [1]',
    375: '`createFarSprites` [0]; 0x4053/1, 0x4054/0: E1261 [1]',
    376: '0x4078/1, 0x4079/0: E1284 [0]',
    385: '0x402D/1, 0x402E/0: E1276 [0]',
    395: 'P=5, 0x4011/0: E80 [0]; else 0x1A27/1, 0x1A28/0: E1305 [0]',
    400: '0x1A26/1, 0x1C4B/0: E1300 [0]',
    405: 'P=4, 0x400F/1, 0x4010/0: E61 [0]; `createTileAnims` [1]',
    406: '`createTileAnims` [0]; 0x407A/1, 0x407B/0: E1286 [1]',
    415: 'P=6, 0x4018/0: `createScroller`(0) [0], E150 [1]; else P=6: `createScroller`(1) [0], `createMover`(811) [2], E151 [1]',
    420: 'P=4, 0x4012/1: E71 [0]',
    421: 'every map object whose `anim` is 1 gets `cycle` = 1 when 0x1A0A/1 holds, else 0; P=27, 0x40A3/1, 0x40A7/0: E741 [0]; else P=27, 0x40A7/1: E743 [0]',
    440: 'P=6: E152 [0]',
    445: '0x4023/1, 0x4024/0: E1266 [0]',
    450: '0x4031/1, 0x4032/0: E1280 [0]',
    455: 'P=14, 0x800E/1: E360 [0]',
    460: 'P≤14: `createCommand830`(830) [0]',
    475: 'P=8, 0x1A17/0, 0x1C43/1: E180 [0]; else P=8, 0x1C43/0: E181 [0]; else 0x1A17/1, 0x1A19/0: E190 [0]; else 0x1A17/1, 0x1A19/1, 0x8015/0: E200 [0]; else P=9, 0x8015/1: E230 [0]',
    480: '`createTileCursors` [1]; P=7, 0x4000/1: E171 [0]',
    481: '`createTileCursors` [0]',
    490: '0x4025/1, 0x4026/0: E1268 [0]; else 0x402F/1, 0x4030/0: E1278 [0]',
    520: 'P=10, 0x4002/1: E261 [0]',
    521: 'P=28, 0x4052/1: E751 [0]',
    525: '0x402B/1, 0x402C/0: E1274 [0]',
    526: 'P≤29: `createCommand829`(829) [0]',
    535: '0x4055/1, 0x4056/0: E1263 [0]',
    537: '0x40CB/1, 0x40CC/0: E1456 [0]',
    538: '0x407C/1, 0x407D/0: E1288 [0]',
    545: '0x4051/0: `createTileTask`(847) [0]; else P=26, 0x4051/1: E711 [2]',
    550: '0x4027/1, 0x4028/0: E1270 [0]',
    555: '`createTileAnims` [0]',
    565: '0x4029/1, 0x402A/0: E1272 [0]',
    575: 'P=16, 0x40A2/0: E422 [0]',
    580: 'P=17, 0x403C/0: E440 [0]; else P=18, 0x4038/0: E520 [0]',
    585: '0x4033/0, 0x1C20/1: E460 [0]',
    605: 'P=17, 0x40A6/1: E511 [0]',
    606: '0x407E/1, 0x407F/0: E1290 [0]',
    615: 'P=18, 0x4039/1: E531 [0]',
    616: '0x4080/1, 0x4081/0: E1292 [0]',
    620: 'P=19, 0x403B/0: E532 [0]; else P=19, 0x403B/1: E534 [0]; else 0x403A/0, 0x1C1B/1: E540 [0]; else P=20, 0x4003/1: E551 [0]',
    625: 'P=21, 0x403D/0: E552 [1]',
    630: '`createTileAnims` [0]',
    635: '`createTileAnims` [0], place points copied (9 entries)',
    636: 'place points copied (9 entries)',
    640: '`createTileAnims` [0], place points copied (9 entries)',
    641: 'place points copied (9 entries)',
    645: '`createTileAnims` [0]',
    655: 'P=16, 0x403E/1: E431 [0]',
    675: 'P=15, 0x401E/1: E411 [0]',
    676: 'P=34, 0x405A/1: E901 [0]',
    680: 'P=15: E412 [0]',
    685: 'P=15: E413 [0]',
    730: '`createTileAnims` [0]',
    731: '`createTileAnims` [0]',
    735: 'each of its 10 spots of kind 0: `createStageEffect`(x, y, frame) [i]; 0x400E/1, 0x4019/0: E791 [10]',
    736: 'each of its 10 spots of kind 0: `createStageEffect`(x, y, frame) [i]; 0x4082/1, 0x4083/0: E1294 [10]',
    740: '0x403F/1, 0x4040/0: E801 [0]',
    741: '0x4084/1, 0x4085/0: E1296 [1]',
    745: '`createDarkness` [20]; each of its 19 spots of kind 0: `createStageEffect`(x, y, frame) [i]; 0x4041/1, 0x4042/0: E811 [21]',
    746: '`createDarkness` [20]; each of its 20 spots of kind 0: `createStageEffect`(x, y, frame) [i]; 0x4086/1, 0x4087/0: E1298 [21]',
    750: 'its 1 spot (kind 0): `createStageEffect`(x, y, frame) [0]; P=32, 0x4048/0, 0x4046/0, 0x4066/0: E860 [2]; else P=32, 0x4046/1, 0x4048/0, 0x4047/0, 0x4066/0: E883 [2]; else P=32, 0x4048/1, 0x4046/0, 0x4062/0, 0x4066/0: E884 [2]; else P=32, 0x4066/1: E886 [2]; `createTileEffect`(846) [1]',
    755: 'P=30, 0x4001/1: E781 [0]',
    756: 'P=35, 0x405B/1: E911 [0]',
    780: '`createCommand801`(801) [1]; P=0: E0 [0]; else P=23: E684 [0]; else P=27: E742 [0], `createEffectSet` [2]; else P=32: E885 [0]; else P=39: E971 [0]; else P=43: E1500 [0]',
    785: 'P=0: E1 [0]; else P=1: E3 [0]',
    790: '`createCommand809`(809) [2], `createCommand808`(808) [1]; P=1: E4 [0]',
    795: '`createTimer` [0]; 0x4063/0: `createTilePair`(836) [1]; else 0x4063/1: `createTilePairDone` [1]; 0x4043/0, P=32: E830 [2]',
    800: '`createTimer` [0]; each of its 4 spots of kind 0: `createStageEffect`(x, y, frame) [1+i]; 0x4044/1, 0x4045/0: E871 [7]; 0x4061/0: `createTilePair16`(837) [5]; else `createTilePair16Done` [5]',
    805: '`createFloaterChain`(841) [0], `createTileQuad`(840) [1]; 0x4048/0, 0x4046/0: E880 [2]; else 0x4048/0, 0x4046/1, 0x4064/0: E881 [2]; else 0x4048/1, 0x4046/0, 0x4065/0: E882 [2]',
    810: 'each of its 62 spots of kind 0: `createStageEffect`(x, y, frame) [i]; 0x406E/0: `createTilePairN1`(844) [62]; else `createTilePairNDone`(1) [62]; 0x406F/0: `createTilePairN3`(843) [63]; else `createTilePairNDone`(3) [63]; 0x406D/0: `createTilePairN5`(842) [64]; else `createTilePairNDone`(5) [64]',
    815: '`createBackground` [0]; each of its 5 spots of kind 0: `createStageEffect`(x, y, frame) [1+i]; 0x4072/1, 0x40A9/0: E1041 [6]',
    820: 'each of its 4 spots: kind 0 `createStageEffect`(x, y, frame) [1+i], kind 2 `createStageEffectWithId`(845) [1+i]; P=41, 0x4074/0: E1060 [0]; else P=41, 0x4075/0: E1070 [0]',
    925: '0x40CD/0: E1600 [0]',
    927: '`createTileAnims` [0]; 0x100C/0: E1608 [1]; else 0x100C/1: E1610 [1]',
    949: '`createFarSprites` [0]',
    954: '`createTileAnims` [1]',
}

ENDS = {
    200: [('endEvent50', '0x400D/1, 0x7401/1'), ('endEvent52', 'P:=4')],
    205: [('endEvent100', '0x4006/1, 0x7400/1'), ('endEvent101', '0x4016/1')],
    206: [('endEvent730', '0x7400/1'), ('endEvent921', '0x40CA/1'), ('endEvent922', 'P:=37')],
    210: [('endEvent310', '0x4005/1, 0x1C0B/1'), ('endEvent685', '0x1C26/0, P:=24')],
    211: [('endEvent925', '0x0C23/1, 0x40A4/1, 0x7400/1')],
    212: [('endEvents10To12', 'P:=3'), ('endEvent271', '0x4005/1, 0x4004/1'), ('endEvent273', 'P:=12'), ('endEvent352', '0x4005/0, P:=14')],
    225: [('endEvent5', 'P:=2')],
    226: [('endEvent935', 'P:=38')],
    237: [('endEvent300', 'P:=13')],
    270: [('endEvent1415', '0x8192/1, 0x1A1C/1, 0x40A1/1')],
    285: [('endEvent272', '0x4005/0'), ('endEvent340', '0x1C0C/1')],
    295: [('endEvent580', '0x1C1A/1, 0x404D/1'), ('endEvent891', '0x4058/1'), ('endEvent892', '0x4059/1')],
    300: [('endEvent570', '0x404A/1, 0x0C11/1, 0x7401/1'), ('endEvent571', '0x404B/1, 0x7402/1'), ('endEvent572', '0x404C/1')],
    305: [('endEvent350', '0x1C0D/1'), ('endEvent351', '0x1C0E/1'), ('endEvent660', '0x1C36/0'), ('endEvent661', 'P:=23'), ('endEvent890', '0x4057/1'), ('endEvent893', 'P:=34'), ('endEvent894', '0x1C39/1'), ('endEvent895', 'P:=34'), ('endEvent960', '0x4069/1')],
    310: [('endEvent680', '0x0C13/1, 0x7401/1, 0x404E/1'), ('endEvent681', '0x404F/1, 0x7400/1'), ('endEvent682', '0x4050/1'), ('endEvent961', 'P:=39')],
    311: [('endEvent931', '0x405E/1, 0x0C33/1, 0x7401/1'), ('endEvent932', '0x4067/1, 0x7400/1'), ('endEvent933', '0x405F/1'), ('endEvent934', '0x4060/1'), ('endEvent981', '0x406C/1'), ('endEvent982', 'P:=40')],
    320: [('endEvent290', '0x800F/1')],
    325: [('endEvent375', '0x4008/1, 0x7400/1'), ('endEvent376', '0x4009/1, 0x8674/1'), ('endEvent560', 'P:=22')],
    326: [('endEvent1281', '0x4076/1, 0x7400/1'), ('endEvent1282', '0x4077/1, 0x802A/1')],
    331: [('endEvent920', '0x405C/1'), ('endEvent970', '0x406A/1')],
    345: [('endEvent1264', '0x1C07/1, 0x1A22/1')],
    360: [('endEvent1457', '0x7C14/1')],
    366: [('endEvent720', '0x401D/1, 0x818C/1')],
    375: [('endEvent1260', '0x4053/1, 0x7400/1'), ('endEvent1261', '0x868D/1, 0x4054/1')],
    376: [('endEvent1283', '0x4078/1, 0x7401/1'), ('endEvent1284', '0x4079/1, 0x8AF2/1')],
    380: [('endEvent205', 'P:=9')],
    385: [('endEvent1275', '0x402D/1, 0x7400/1'), ('endEvent1276', '0x402E/1, 0x8168/1')],
    395: [('endEvent80', '0x4011/1'), ('endEvent1305', '0x8004/1, 0x1A28/1, 0x1C08/0')],
    400: [('endEvent1300', '0x1C4B/1'), ('endEvent1301', '0x1C4C/1'), ('endEvent1302', '0x1C4D/1'), ('endEvent1303', '0x1C4E/1'), ('endEvent1304', '0x1A27/1, 0x1A26/0'), ('endEvents1507To1509', '0x1A26/0, 0x1C4B/0, 0x1C4C/0, 0x1C4D/0, 0x1C4E/0')],
    405: [('endEvent60', '0x400F/1, 0x7400/1'), ('endEvent61', '0x4010/1, 0x8699/1')],
    406: [('endEvent1285', '0x407A/1, 0x7400/1'), ('endEvent1286', '0x407B/1, 0x8AF5/1')],
    410: [('endEvent90', 'P:=6')],
    415: [('endEvent150', '0x4018/1, 0x7400/1')],
    420: [('endEvent70', '0x4012/1, 0x7401/1'), ('endEvent71', '0x8028/1, 0x8009/1, P:=5')],
    421: [('endEvent740', '0x40A3/1, 0x7400/1'), ('endEvent741', '0x8016/1, 0x40A7/1'), ('endEvent743', 'P:=28')],
    440: [('endEvent152', 'P:=7')],
    445: [('endEvent1265', '0x4023/1, 0x7401/1'), ('endEvent1266', '0x4024/1, 0x8006/1')],
    450: [('endEvent1279', '0x4031/1, 0x7401/1'), ('endEvent1280', '0x4032/1, 0x8023/1')],
    455: [('endEvent360', '0x4007/1')],
    460: [('endEvent370', 'P:=15, 0x8010/1')],
    471: [('endEvent1461', '0x7C18/1')],
    475: [('endEvent180', '0x1A17/1'), ('endEvent230', 'P:=10, 0x800D/1')],
    480: [('endEvent170', '0x4000/1, 0x7400/1'), ('endEvent171', 'P:=8')],
    485: [('endEvent1530', '0x1C51/1')],
    486: [('endEvent745', '0x40A8/1')],
    490: [('endEvent1267', '0x4025/1, 0x7400/1'), ('endEvent1268', '0x4026/1, 0x8022/1'), ('endEvent1277', '0x402F/1, 0x7401/1'), ('endEvent1278', '0x4030/1, 0x818B/1')],
    500: [('endEvent250', '0x400A/1, 0x1A32/1')],
    520: [('endEvent260', '0x4002/1, 0x7400/1'), ('endEvent261', '0x800A/1, P:=11'), ('endEvent695', 'P:=26')],
    521: [('endEvent750', '0x4052/1, 0x7400/1'), ('endEvent751', 'P:=29, 0x8017/1')],
    525: [('endEvent550', '0x4003/1'), ('endEvent1273', '0x402B/1, 0x7400/1'), ('endEvent1274', '0x402C/1, 0x8013/1')],
    526: [('endEvent760', 'P:=30, 0x8011/1')],
    535: [('endEvent1262', '0x4055/1, 0x7400/1'), ('endEvent1263', '0x4056/1, 0x8666/1')],
    537: [('endEvent700', '0x400B/1'), ('endEvent1455', '0x40CB/1, 0x7400/1'), ('endEvent1456', '0x40CC/1, 0x8666/1')],
    538: [('endEvent1287', '0x407C/1, 0x7400/1'), ('endEvent1288', '0x407D/1, 0x8B00/1')],
    545: [('endEvent710', '0x4051/1, 0x7400/1'), ('endEvent711', 'P:=27')],
    550: [('endEvent1269', '0x4027/1, 0x7400/1'), ('endEvent1270', '0x4028/1, 0x8027/1')],
    555: [('endEvent380', '0x400C/1')],
    560: [('endEvent1459', '0x7C16/1')],
    561: [('endEvent1463', '0x7C1A/1')],
    565: [('endEvent1271', '0x4029/1, 0x7400/1'), ('endEvent1272', '0x402A/1, 0x8026/1')],
    575: [('endEvent422', '0x40A2/1')],
    580: [('endEvent440', '0x403C/1, 0x1C1F/1'), ('endEvent450', '0x4021/1, 0x1C20/1'), ('endEvent470', '0x4034/1, 0x1C22/1'), ('endEvent480', '0x4035/1, 0x1C23/1'), ('endEvent490', '0x4036/1, 0x1C24/1'), ('endEvent500', '0x4037/1, 0x1C25/1'), ('endEvent520', '0x4038/1')],
    585: [('endEvent460', '0x4033/1')],
    605: [('endEvent511', '0x8680/1, P:=18'), ('endEvent510', '0x40A6/1, 0x7400/1')],
    606: [('endEvent1289', '0x407E/1, 0x7400/1'), ('endEvent1290', '0x407F/1, 0x8B0E/1')],
    615: [('endEvent530', '0x4039/1, 0x7400/1'), ('endEvent531', 'P:=19')],
    616: [('endEvent1291', '0x4080/1, 0x7400/1'), ('endEvent1292', '0x4081/1, 0x8F42/1')],
    620: [('endEvent532', '0x403B/1, 0x7400/1'), ('endEvent534', 'P:=20'), ('endEvent540', '0x1C1C/1, 0x403A/1'), ('endEvent551', 'P:=21')],
    625: [('endEvent552', '0x403D/1, 0x8191/1')],
    646: [('endEvent735', '0x4049/1')],
    650: [('endEvent1458', '0x7C15/1')],
    651: [('endEvent1462', '0x7C19/1')],
    655: [('endEvent430', '0x403E/1, 0x7400/1'), ('endEvent431', 'P:=17, 0x800B/1')],
    675: [('endEvent390', '0x4017/1'), ('endEvent400', '0x401A/1'), ('endEvent410', '0x401E/1, 0x1C26/1, 0x7400/1')],
    676: [('endEvent900', '0x405A/1, 0x7400/1'), ('endEvent901', 'P:=35, 0x8018/1')],
    685: [('endEvent413', 'P:=16'), ('endEvent421', '0x4020/1'), ('endEvent690', 'P:=25')],
    700: [('endEvent1460', '0x7C17/1')],
    701: [('endEvent1464', '0x7C1B/1')],
    735: [('endEvent790', '0x400E/1, 0x7400/1'), ('endEvent791', '0x8ADD/1, 0x4019/1')],
    736: [('endEvent1293', '0x4082/1, 0x7400/1'), ('endEvent1294', '0x4083/1, 0x8230/1')],
    740: [('endEvent800', '0x403F/1, 0x7400/1'), ('endEvent801', '0x8488/1, 0x4040/1'), ('endEvent9000` to `endEvent9015', '0x40AA/1 to 0x40B9/1: the handler of event 9000 + k sets flag 0x40AA + k')],
    741: [('endEvent1295', '0x4084/1, 0x7400/1'), ('endEvent1296', '0x4085/1, 0x8233/1'), ('endEvent9000` to `endEvent9015', '0x40BA/1 to 0x40C9/1: the handler of event 9000 + k sets flag 0x40BA + k')],
    745: [('endEvent810', '0x4041/1, 0x7400/1'), ('endEvent811', '0x88A3/1, 0x4042/1')],
    746: [('endEvent1297', '0x4086/1, 0x7400/1'), ('endEvent1298', '0x4087/1, 0x8F41/1')],
    750: [('endEvent820', 'P:=32'), ('endEvent860', '0x4048/1'), ('endEvent883', '0x4047/1'), ('endEvent884', '0x4062/1'), ('endEvent886', 'P:=33'), ('endEvent1245', '0x7C0A/1')],
    755: [('endEvent780', '0x4001/1, 0x7400/1'), ('endEvent781', 'P:=31, 0x800C/1')],
    756: [('endEvent910', '0x405B/1, 0x7400/1'), ('endEvent911', 'P:=36, 0x8019/1')],
    780: [('endEvent0', 'P:=0'), ('endEvent885', '0x4066/1'), ('endEvent1500', 'P:=45')],
    785: [('endEvent1', 'P:=1')],
    795: [('endEvent830', '0x4043/1'), ('endEvent840', '0x1C05/1, 0x4063/1')],
    800: [('endEvent850', '0x1C0A/1, 0x4061/1'), ('endEvent870', '0x4044/1, 0x7400/1'), ('endEvent871', '0x4045/1, 0x84CB/1')],
    805: [('endEvent880', '0x4046/1, 0x7400/1'), ('endEvent881', '0x8AF0/1'), ('endEvent882', '0x4065/1')],
    810: [('endEvent990', '0x406D/1, 0x1C3A/1'), ('endEvent1000', '0x406E/1, 0x1C3B/1'), ('endEvent1010', '0x406F/1, 0x1C3C/1'), ('endEvent1035', 'P:=41')],
    815: [('endEvent1020', '0x4070/1, 0x7400/1'), ('endEvent1030', '0x4071/1, 0x7400/1'), ('endEvent1040', '0x4072/1'), ('endEvent1041', '0x40A9/1'), ('endEvent1050', '0x4073/1, 0x7401/1')],
    820: [('endEvent1060', '0x4074/1, 0x7400/1'), ('endEvent1070', '0x4075/1'), ('endEvent1080', 'P:=43, 0x7401/1')],
    925: [('endEvent1600', '0x40CD/1, 0x7053/1')],
    927: [('endEvent1608', '0x100C/1, 0x7400/1')],
    928: [('endEvent1612', '0x7C0C/1')],
    946: [('endEvent1648', '0x7C0D/1')],
    958: [('endEvent1646', '0x7C0E/1')],
}

# The place-point lists: entries, points per entry, places keyed.
PLACE_LISTS = {
    885: (62, 2, "1-3, 5-13, 18-24, 28-30"),
    965: (1, 3, "3"),
    860: (5, 1, "0-1, 6, 11, 16"),
    966: (6, 2, "2-5"),
    870: (32, 2, "1-6, 8-14, 27, 30"),
    960: (3, 2, "2-3, 5"),
    967: (3, 1, "3-5"),
    962: (1, 2, "2"),
    970: (15, 1, "1-6"),
    865: (44, 2, "1-13, 15-26, 28-30"),
    875: (25, 1, "2, 4-6, 9, 12-14, 16, 19-21, 25, 27-30"),
    964: (9, 2, "2-5"),
    845: (9, 2, "0-1, 4-6, 11, 14-16"),
    974: (35, 3, "1-6"),
    855: (9, 2, "0-1, 3, 5, 9, 11, 13, 15, 19"),
    840: (11, 2, "0, 3-6, 9, 13-16, 19"),
    961: (1, 3, "1"),
    880: (42, 1, "1, 4, 7, 12-30"),
    890: (47, 3, "1-6, 8-14, 16, 19-20, 25, 27-30"),
    968: (5, 2, "1, 3-5"),
    971: (10, 1, "1, 5-6"),
    835: (13, 2, "0, 3-5, 7-9, 13-15, 17-19"),
    830: (3, 3, "0, 2, 12"),
    969: (4, 2, "2-4, 6"),
    972: (34, 2, "1-6"),
    895: (42, 3, "1-13, 16, 19-23, 25, 28-30"),
    850: (7, 3, "0-1, 4, 11, 14"),
    825: (9, 2, "0-2, 7-8, 11-12, 17-18"),
    963: (2, 2, "1, 4"),
    973: (29, 3, "1-6"),
    # The four west-sector stages: keys 1/1 to 1/8 and 0/0.
    641: (9, 4, "0-1"),
    636: (9, 4, "0-1"),
    635: (9, 4, "0-1"),
    640: (9, 4, "0-1"),
}

import re

# Spot tables whose kinds matter: 311's third row is of kind 2, made from
# progress 40 on.
SPOT_KIND2_FROM = {311: (2, 40)}


def split_top(text):
    return [p.strip() for p in text.split("; ")]


def parse_rule(stage, text):
    is_else = text.startswith("else ")
    if is_else:
        text = text[5:]
    conds, effects = [], text
    m = re.match(r"((?:(?:P[=≤≥>]\d+|0x[0-9A-F]{4}/[01]), )*(?:P[=≤≥>]\d+|0x[0-9A-F]{4}/[01])): (.*)$", text)
    if m:
        conds = m.group(1).split(", ")
        effects = m.group(2)
    return is_else, conds, effects


def holds(cond, progress, true_codes):
    m = re.fullmatch(r"P([=≤≥>])(\d+)", cond)
    if m:
        n = int(m.group(2))
        return {"=": progress == n, "≤": progress <= n, "≥": progress >= n, ">": progress > n}[m.group(1)]
    code, value = cond.split("/")
    return (int(code, 16) in true_codes) == (value == "1")


def perform(stage, effects, progress, slots):
    m = re.match(r"(?:its|each of its) (\d+) spots?", effects)
    if m:
        rows = int(m.group(1))
        base = re.search(r"\[(?:(\d+)\+)?i\]|\[(\d+)\]$", effects)
        first = int(base.group(1) or base.group(2) or 0) if base else 0
        for i in range(rows):
            if stage in SPOT_KIND2_FROM and i == SPOT_KIND2_FROM[stage][0] and progress < SPOT_KIND2_FROM[stage][1]:
                continue
            slots[first + i] = "T"
        return
    for e in re.split(r", (?=E\d|`|place)", effects):
        m = re.fullmatch(r"E(\d+) \[(\d+)\]", e)
        if m:
            slots[int(m.group(2))] = "E" + m.group(1)
            continue
        m = re.fullmatch(r"`\w+`(?:\([^)]*\))? \[(\d+)\]", e)
        if m:
            slots[int(m.group(1))] = "T"


def first_frame(stage, progress, true_codes):
    slots = ["-"] * SLOTS[stage]
    chain_ran = False
    for text in split_top(RULES[stage]):
        is_else, conds, effects = parse_rule(stage, text)
        if not is_else:
            chain_ran = False
        if chain_ran:
            continue
        if all(holds(c, progress, true_codes) for c in conds):
            chain_ran = True
            perform(stage, effects, progress, slots)
    return slots


def states(stage):
    """A state for each rule's conditions, and one for each of them negated."""
    out = [(0, frozenset())]
    for text in split_top(RULES[stage]):
        _, conds, _ = parse_rule(stage, text)
        for flip in [None] + list(range(len(conds))):
            progress, codes = 0, set()
            for k, c in enumerate(conds):
                neg = k == flip
                m = re.fullmatch(r"P([=≤≥>])(\d+)", c)
                if m:
                    n = int(m.group(2))
                    progress = {"=": n + 1 if neg else n, "≤": n + 1 if neg else n,
                                "≥": n - 1 if neg else n, ">": n if neg else n + 1}[m.group(1)]
                    continue
                code, value = c.split("/")
                if (value == "1") != neg:
                    codes.add(int(code, 16))
            out.append((progress, frozenset(codes)))
    seen, unique = set(), []
    for s in out:
        if s not in seen:
            seen.add(s)
            unique.append(s)
    return unique


def handler_rows(stage):
    for name, actions in ENDS[stage]:
        m = re.fullmatch(r"endEvent9000` to `endEvent9015", name)
        if m:
            first = int(re.match(r"0x([0-9A-F]{4})", actions).group(1), 16)
            for k in range(16):
                yield [9000 + k], ["%04X/1" % (first + k)]
            continue
        ids = re.findall(r"\d+", name)
        ids = list(range(int(ids[0]), int(ids[1]) + 1)) if len(ids) == 2 else [int(ids[0])]
        acts = []
        for a in actions.split(", "):
            if a.startswith("P:="):
                acts.append("P" + a[3:])
            else:
                code, value = a.split("/")
                acts.append("%s/%s" % (code[2:], value))
        for i in ids:
            yield [i], acts


def events_of(stage):
    ids = set(int(x) for x in re.findall(r"\bE(\d+) \[", RULES.get(stage, "")))
    if stage in ENDS:
        for i, _ in handler_rows(stage):
            ids.update(i)
    return sorted(ids)


def places(text):
    out = []
    for part in text.split(", "):
        lo, _, hi = part.partition("-")
        out.extend(range(int(lo), int(hi or lo) + 1))
    return out


for stage, (entries, per, keyed) in sorted(PLACE_LISTS.items()):
    print("L %d %d %d %s" % (stage, entries, per, ",".join(str(p) for p in places(keyed))))

for stage in sorted(set(RULES) | set(ENDS)):
    print("V %d %s" % (stage, " ".join(str(i) for i in events_of(stage))))
    if stage in RULES:
        for progress, codes in states(stage):
            slots = first_frame(stage, progress, codes)
            print("F %d %d %s = %s" % (stage, progress, ",".join("%04X" % c for c in sorted(codes)) or "-", " ".join(slots)))
    if stage in ENDS:
        for ids, acts in handler_rows(stage):
            print("H %d %d = %s" % (stage, ids[0], " ".join(acts)))
